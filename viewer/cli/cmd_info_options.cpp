// kxview info FILE...: its options, and the run that takes them.
#include "viewer/cli/command_line.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/layout_options.h"

namespace kxv::viewer {

namespace {

// Binds the command's options to its own fields on construction, so the object must outlive the
// parsing that fills them; the run then completes the layout settings and hands over the inputs.
class Info : public CommandOptions {
 public:
  explicit Info(CLI::App& app) {
    CLI::App* cmd = &app;
    cmd->footer(
        "FILE...: the files to inspect; '-' or none: standard input, when it is not a "
        "terminal");
    cmd->add_flag("--json", info_.json, "write JSON");
    AddLayoutOptions(cmd, settings_, layout_text_);
  }

  int Run(const CommandCall& call) override {
    FinishLayout(settings_, layout_text_);
    // Only the list is set here: RunInfoFiles copies these options for each file and fills in that
    // copy's input and name.
    info_.inputs = InputsOf(call);
    return RunInfoFiles(info_, settings_);
  }

 private:
  InfoOptions info_;
  LayoutSettings settings_;
  LayoutText layout_text_;
};

}  // namespace

std::unique_ptr<CommandOptions> InfoCommand(CLI::App& cmd) { return std::make_unique<Info>(cmd); }

}  // namespace kxv::viewer
