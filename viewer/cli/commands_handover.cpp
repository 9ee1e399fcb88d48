// kxview's side of the commands library (commands_library.h): the runs of
// the commands that live there, each handing the command line over, and
// the loading of the library.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "host/kxvbdt.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/commands_library.h"
#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"
#include "viewer/common/standard_streams.h"
#include "viewer/serve/serve_command.h"

namespace kxv::viewer {

int RunRender(const RenderOptions&, const LayoutSettings&) { throw RunInCommandsLibrary{"render"}; }

int RunPrint(const PrintOptions&, const LayoutSettings&) { throw RunInCommandsLibrary{"print"}; }

int RunBatch(const BatchOptions&, const RenderOptions&, const LayoutSettings&,
             const FileSettingsParser&) {
  throw RunInCommandsLibrary{"batch"};
}

int RunIndex(const IndexOptions&, const LayoutSettings&) { throw RunInCommandsLibrary{"index"}; }

int RunArchiveSearch(const SearchOptions&, const ArchiveFilter&, const LayoutSettings&) {
  throw RunInCommandsLibrary{"search"};
}

int RunServe(const ServeOptions&, const LayoutSettings&) { throw RunInCommandsLibrary{"serve"}; }

namespace {

constexpr const char* kCommandsLibraryName = "libkxview_commands.so";

// The commands library is installed, and built, beside the rendering
// library, which kxview finds through its run path.
std::string CommandsLibraryPath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&BDT_DOC_Imaging), &info) == 0 ||
      info.dli_fname == nullptr) {
    return kCommandsLibraryName;
  }
  const std::string rendering = info.dli_fname;
  const std::size_t slash = rendering.rfind('/');
  return slash == std::string::npos ? kCommandsLibraryName
                                    : rendering.substr(0, slash + 1) + kCommandsLibraryName;
}

}  // namespace

int RunCommandsLibrary(const RunInCommandsLibrary& why, int argc, char** argv) {
  const std::string path = CommandsLibraryPath();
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
      handle != nullptr ? reinterpret_cast<Entry>(::dlsym(handle, "KXVIEW_RunCommands")) : nullptr;
  if (handle != nullptr && run == nullptr) problem = "it has no entry point KXVIEW_RunCommands";
  if (run == nullptr) {
    std::fprintf(stderr,
                 "kxview: cannot load the commands library '%s', which 'kxview %s' needs: %s; "
                 "reinstall kxv, whose package holds it beside libkxvbdt.so\n",
                 ShownText(path).c_str(), why.command.c_str(), ShownText(problem).c_str());
    return kExitFailure;
  }
  return run(argc, argv, StandardStreamsClosedAtStart());
}

}  // namespace kxv::viewer
