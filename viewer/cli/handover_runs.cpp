// The runs of the commands that live in the commands library, as kxview
// and the archive library hold them: each hands the command line over
// before it has done anything (commands_library.h).
#include "viewer/cli/commands.h"
#include "viewer/cli/commands_library.h"
#include "viewer/serve/serve_command.h"

namespace kxv::viewer {

int RunRender(const RenderOptions&, const LayoutSettings&) { throw RunInCommandsLibrary{"render"}; }

int RunPrint(const PrintOptions&, const LayoutSettings&) { throw RunInCommandsLibrary{"print"}; }

int RunBatch(const BatchOptions&, const RenderOptions&, const LayoutSettings&,
             const FileSettingsParser&) {
  throw RunInCommandsLibrary{"batch"};
}

int RunIndex(const IndexOptions&, const LayoutSettings&) { throw RunInCommandsLibrary{"index"}; }

int RunServe(const ServeOptions&, const LayoutSettings&) { throw RunInCommandsLibrary{"serve"}; }

}  // namespace kxv::viewer
