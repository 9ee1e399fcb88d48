// kxview search FILE... TEXT: its options, and the run that takes them.
#include <fmt/format.h>

#include <filesystem>

#include "viewer/cli/command_line.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/layout_options.h"
#include "viewer/cli/option_checks.h"
#include "viewer/cli/usage.h"

namespace kxv::viewer {

namespace {

// Binds the search flags to one SearchOptions, and after the parse sorts the loose arguments into
// files and the text to find. Run finishes the layout, lets SplitArguments fill in the inputs and,
// if needed, the text, and then calls RunSearchFiles. SplitArguments either leaves at least one
// input and a text set, or throws a usage error.
class Search : public CommandOptions {
 public:
  explicit Search(CLI::App& app) {
    CLI::App* cmd = &app;
    SearchOptions& s = search_;
    cmd->footer(
        "FILE... TEXT: the files to search, then the text to find (without --text); "
        "'-' or no file: standard input, when it is not a terminal");
    cmd->add_option("--text", s.text,
                    "the text to find, for texts that begin with a dash; every argument "
                    "is then a file")
        ->type_name("TEXT");
    cmd->add_option("--from-page", s.from_page, "first page to search (default 1)")
        ->type_name("N")
        ->check(PageNumber());
    cmd->add_flag("-i,--ignore-case", s.ignore_case, "ignore case");
    cmd->add_flag("--ignore-accents", s.ignore_accents, "ignore accents");
    cmd->add_flag("--all", s.all, "every hit with its page");
    cmd->add_flag("--json", s.json, "write JSON");
    cmd->add_flag("-b,--byte-offset", s.byte_offset,
                  "every line with a hit, with the byte offset of its first hit");
    cmd->add_flag("-c,--count", s.count, "the count of lines with a hit, for each file");
    cmd->add_flag("-l,--files-with-matches", s.files_with_hits,
                  "the names of the files with a hit");
    AddLayoutOptions(cmd, settings_, layout_text_);
  }

  int Run(const CommandCall& call) override {
    FinishLayout(settings_, layout_text_);
    SplitArguments(call.files, call.command);
    return RunSearchFiles(search_, settings_);
  }

 private:
  // Search's arguments are its files, then its text unless --text gave it.
  void SplitArguments(std::vector<std::string> args, const Command& row) {
    // The arguments a.prn b.prn total give two inputs and the text "total"; with --text=total all
    // three are inputs. `args` is the method's own copy, so taking the last one off leaves the
    // call's list as it was.
    SearchOptions& s = search_;
    const std::string& command = row.name;
    if (!s.text && args.empty()) {
      throw UsageError(command, "give the text to find, as an argument or as --text=TEXT");
    }
    if (!s.text) {
      s.text = args.back();
      args.pop_back();
    }
    s.inputs = args;
    // A lone argument has become the text by now, so the inputs are empty and standard input is
    // tried. The code below runs only when that cannot be used either.
    if (TakeStandardInput(s.inputs)) return;
    // With an error code given, is_regular_file returns false instead of throwing when the text is
    // no usable path. If it does name a file, as in 'kxview search a.prn', the text was probably
    // forgotten, and the message says so.
    std::error_code ec;
    if (args.empty() && std::filesystem::is_regular_file(*s.text, ec)) {
      throw UsageError(command, fmt::format("give the text to find after the file name "
                                            "('kxview search {} TEXT'), or as --text=TEXT",
                                            *s.text));
    }
    throw UsageError(command, InputRequired(command, row.verb));
  }

  SearchOptions search_;
  LayoutSettings settings_;
  LayoutText layout_text_;
};

}  // namespace

std::unique_ptr<CommandOptions> SearchCommand(CLI::App& cmd) {
  return std::make_unique<Search>(cmd);
}

}  // namespace kxv::viewer
