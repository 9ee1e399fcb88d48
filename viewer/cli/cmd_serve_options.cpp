// kxview serve FILE...: its options, and the run that takes them.
#include <fmt/format.h>

#include "viewer/cli/command_table.h"
#include "viewer/cli/layout_options.h"
#include "viewer/cli/option_checks.h"
#include "viewer/cli/usage.h"
#include "viewer/common/units.h"
#include "viewer/serve/serve_command.h"

namespace kxv::viewer {

namespace {

// Gathers what the server needs: the constructor binds the options to serve_ and the layout
// members, and Run checks that there is something to show before it starts the server with them.
class Serve : public CommandOptions {
 public:
  explicit Serve(CLI::App& app) {
    CLI::App* cmd = &app;
    ServeOptions& s = serve_;
    // The files are a positional option here, so the parse itself puts them in s.inputs and Run
    // doesn't look at call.files, as Search does.
    cmd->add_option("input", s.inputs, "the files to show")->type_name("FILE...");
    cmd->add_option("--db", s.db,
                    "an archive that 'kxview index' made: searched in the browser, its files "
                    "opened from the hits")
        ->type_name("ARCHIVE");
    // 0 is outside the range and refused; a free port is had by leaving the option out.
    cmd->add_option("--port", s.port, "port to listen on (default: a free one)")
        ->type_name("N")
        ->check(WholeNumber(1, 65535, "a port"));
    cmd->add_option("--bind", s.bind, "address to listen on (default 127.0.0.1: this machine only)")
        ->type_name("ADDR");
    cmd->add_flag("--open", s.open, "open the address in the desktop's browser");
    // 0 is accepted as a size.
    cmd->add_option("--cache", s.cache_mb, "megabytes of drawn pages kept (default 96)")
        ->type_name("MB")
        ->check(WholeNumber(0, 65536, "a count of megabytes"));
    // The check calls ParsePaper only for the error it may throw and drops its result; s.paper
    // keeps the text as typed.
    cmd->add_option("--paper", s.paper,
                    "letter, a4, legal or WxH with in or mm (default: as render, PAPERSIZE, else "
                    "/etc/papersize, else letter)")
        ->type_name("SIZE")
        ->check(Checked([](const std::string& v) { ParsePaper(v); }, ""));
    cmd->add_flag("--landscape", s.landscape, "turn the paper sideways");
    cmd->add_option("--fit", s.fit,
                    "auto: draw a page whose form or longest line does not fit the paper "
                    "smaller, to fit (the default); none: cut it at the paper's edges")
        ->type_name("MODE")
        ->check(CLI::IsMember({"auto", "none"}));
    cmd->add_option("--dpi", s.dpi,
                    "resolution of the PNG pictures that ask for none, from 10 to 2400 "
                    "(default 150, as render's)")
        ->type_name("N")
        ->check(Resolution());
    AddLayoutOptions(cmd, settings_, layout_text_);
  }

  // FinishLayout comes first, since settings_ is complete only once layout_text_ has been worked
  // into it.
  int Run(const CommandCall& call) override {
    FinishLayout(settings_, layout_text_);
    // Files or an archive will do, and both may be given. Standard input is not taken in their
    // place, so a bare "serve" is an error even in a pipe.
    if (serve_.inputs.empty() && serve_.db.empty()) {
      throw UsageError(call.command.name,
                       fmt::format("input is required: name the file to {} after '{}'",
                                   call.command.verb, call.command.name));
    }
    return RunServe(serve_, settings_);
  }

 private:
  // Filled by the parse through references that CLI11 holds, so these must live as long as the
  // command's parser may run.
  ServeOptions serve_;
  LayoutSettings settings_;
  LayoutText layout_text_;
};

}  // namespace

// The caller owns the result and must keep it through the parse and the run.
std::unique_ptr<CommandOptions> ServeCommand(CLI::App& cmd) { return std::make_unique<Serve>(cmd); }

}  // namespace kxv::viewer
