// kxview print FILE...: its options, and the run that takes them.
#include "viewer/cli/command_line.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/layout_options.h"
#include "viewer/cli/option_checks.h"
#include "viewer/common/page_ranges.h"
#include "viewer/common/units.h"

namespace kxv::viewer {

namespace {

// Binds the command line of a print job to option structs and hands them to RunPrint. The
// constructor only registers options; CLI11 fills the bound fields later, while it parses, and Run
// then completes the layout settings, adds the inputs and starts the job. An option left out keeps
// its field's initial value.
constexpr unsigned kMaxCopies = 999;

class Print : public CommandOptions {
 public:
  // The options hold references to this object's members, so it must stay alive and in place until
  // parsing is over.
  explicit Print(CLI::App& app) {
    CLI::App* cmd = &app;
    PrintOptions& p = print_;
    cmd->footer(
        "FILE...: the files to print, as one job; '-' or none: standard input, when it is "
        "not a terminal");
    cmd->add_option("-d,--destination", p.destination,
                    "the printer or class to print on (default: CUPS's default destination, "
                    "as lpstat -d shows it)")
        ->type_name("QUEUE");
    cmd->add_option("-n,--copies", p.copies, "copies of each file (default 1)")
        ->type_name("N")
        ->check(WholeNumber(1, kMaxCopies, "a count of copies"));
    // The parsed ranges are dropped: the check only tests the value, so a bad list is refused
    // before any job starts.
    cmd->add_option("--pages", p.pages, "pages to print, such as 1-3,7,10- (default: all)")
        ->type_name("LIST")
        ->check(Checked([](const std::string& v) { ParsePageRanges(v); }, ""));
    cmd->add_option("--paper", p.paper,
                    "letter, legal, executive, tabloid, ledger, a3, a4, a5, b5, fanfold, "
                    "fanfold-narrow, or WxH with in, mm or cm (default: PAPERSIZE, else "
                    "/etc/papersize, else letter)")
        ->type_name("SIZE")
        ->check(Checked([](const std::string& v) { ParsePaper(v); }, ""));
    cmd->add_flag("--landscape", p.landscape, "turn the paper sideways");
    cmd->add_option("--fit", p.fit,
                    "auto: draw a page whose form or longest line does not fit the paper "
                    "smaller, to fit (the default); none: cut it at the paper's edges")
        ->type_name("MODE")
        ->check(CLI::IsMember({"auto", "none"}));
    AddLayoutOptions(cmd, settings_, layout_text_);
  }

  // FinishLayout goes first because RunPrint receives settings_ but not layout_text_: what is held
  // only as text would not reach the job.
  int Run(const CommandCall& call) override {
    FinishLayout(settings_, layout_text_);
    print_.inputs = InputsOf(call);
    return RunPrint(print_, settings_);
  }

 private:
  PrintOptions print_;
  LayoutSettings settings_;
  LayoutText layout_text_;
};

}  // namespace

std::unique_ptr<CommandOptions> PrintCommand(CLI::App& cmd) { return std::make_unique<Print>(cmd); }

}  // namespace kxv::viewer
