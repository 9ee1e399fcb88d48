// The entry point of libkxview_archive.so: kxview's command line, with the
// archive search of SQLite files run here and every command that draws,
// serves, indexes or prints left to the commands library, so that this
// library needs SQLite and the filter's host but no cairo, pango, CUPS or
// PostgreSQL (commands_library.h).
#include <cstdio>
#include <string>

#include "viewer/archive/pg_store.h"
#include "viewer/cli/commands_library.h"
#include "viewer/cli/program.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

// kxview hands PostgreSQL archives to the commands library; here one is
// refused rather than opened, so that libpq stays out of this library.
std::unique_ptr<ArchiveStore> OpenPostgresArchive(const std::string& uri, ArchiveAccess) {
  throw Error("the archive library cannot open the PostgreSQL archive '" + ShownArchive(uri) +
              "'; run the search with kxview, which opens it with the commands library");
}

}  // namespace kxv::viewer

extern "C" __attribute__((visibility("default"))) int KXVIEW_RunArchiveSearch(
    int argc, char** argv, unsigned closed_streams) {
  try {
    return kxv::viewer::RunProgram(argc, argv, /*hand_over=*/false, closed_streams);
  } catch (const kxv::viewer::RunInCommandsLibrary& why) {
    std::fprintf(stderr,
                 "kxview: 'kxview %s' runs in the commands library, not the archive library; "
                 "run it with kxview\n",
                 why.command.c_str());
    return kxv::viewer::kExitFailure;
  }
}
