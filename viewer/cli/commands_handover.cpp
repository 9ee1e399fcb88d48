// kxview's side of the commands and archive libraries
// (commands_library.h): the run of an archive search, which chooses the
// library, and the loading of the library.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "host/kxvbdt.h"
#include "viewer/archive/archive_store.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/commands_library.h"
#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"
#include "viewer/common/standard_streams.h"

namespace kxv::viewer {

// An archive search of an SQLite file runs in the archive library, which
// holds no drawing, server, printing or PostgreSQL; one of a PostgreSQL
// database runs in the commands library.
int RunArchiveSearch(const SearchOptions&, const ArchiveFilter& filter, const LayoutSettings&) {
  if (IsPostgresUri(filter.db)) throw RunInCommandsLibrary{"search"};
  throw RunInCommandsLibrary{"search", kArchiveLibrary};
}

namespace {

// The libraries are installed, and built, beside the rendering library,
// which kxview finds through its run path.
std::string LibraryPath(const char* name) {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&BDT_DOC_Imaging), &info) == 0 ||
      info.dli_fname == nullptr) {
    return name;
  }
  const std::string rendering = info.dli_fname;
  const std::size_t slash = rendering.rfind('/');
  return slash == std::string::npos ? name : rendering.substr(0, slash + 1) + name;
}

}  // namespace

int RunCommandsLibrary(const RunInCommandsLibrary& why, int argc, char** argv) {
  const std::string path = LibraryPath(why.library.file);
  // Kept loaded to the end: what it registers with the C library (exit
  // handlers, buffers) points into it. Bound lazily: a render of a small
  // file calls few of its functions, and a missing library still fails
  // here, with its name.
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  std::string problem;
  if (handle == nullptr) {
    const char* error = ::dlerror();
    problem = error != nullptr ? error : "unknown loader error";
  }
  using Entry = int (*)(int, char**, unsigned);
  const auto run =
      handle != nullptr ? reinterpret_cast<Entry>(::dlsym(handle, why.library.entry)) : nullptr;
  if (handle != nullptr && run == nullptr) {
    problem = std::string("it has no entry point ") + why.library.entry;
  }
  if (run == nullptr) {
    std::fprintf(stderr,
                 "kxview: cannot load the %s library '%s', which 'kxview %s' needs: %s; "
                 "reinstall kxv, whose package holds it beside libkxvbdt.so\n",
                 why.library.what, ShownText(path).c_str(), why.command.c_str(),
                 ShownText(problem).c_str());
    return kExitFailure;
  }
  return run(argc, argv, StandardStreamsClosedAtStart());
}

}  // namespace kxv::viewer
