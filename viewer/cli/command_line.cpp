/*
 * Turns the program's arguments into one run of a command from a table. Parse sets aside what
 * follows "--", finds the command, puts the settings files' options before the user's and has
 * CLI11 parse the whole; Run, called after a Parse that returned true, gathers the files and calls
 * the command's options object. The vectors commands_ and options_ run parallel to table_, so one
 * index serves all three. Options are added to a command only when needed, which spares an
 * ordinary run from building those of other commands.
 */
#include "viewer/cli/command_line.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

#include "bdt/include/kxv/library_versions.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/commands_library.h"
#include "viewer/cli/config_args.h"
#include "viewer/cli/usage.h"
#include "viewer/common/error.h"
#include "viewer/document/input_source.h"

namespace kxv::viewer {

namespace {

// kxview's version, then those of the libraries it runs with.
std::string VersionText() {
  std::string text = "kxview " KXVIEW_VERSION;
  for (const auto& [name, version] : kxv::bdt::LibraryVersions()) {
    text += fmt::format("\n{} {}", name, version);
  }
  return text;
}

// An empty argument is no option: arg[0] is then the terminating null. A lone "-" does count as
// one here, though Files keeps it as a file.
bool IsOption(const std::string& arg) { return arg[0] == '-'; }

// The usage line of a command that takes its files from what the parse
// leaves: CLI11 knows nothing of them, so they are added after [OPTIONS].
class UsageFormatter : public CLI::Formatter {
 public:
  explicit UsageFormatter(std::string operands) : operands_(std::move(operands)) {}
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = CLI::Formatter::make_usage(app, std::move(name));
    // The operands go before the trailing newlines, so they stay on the usage line. If the text
    // were only newlines, npos + 1 wraps to 0 and they go to the front.
    const std::size_t end = usage.find_last_not_of('\n') + 1;
    usage.insert(end, " " + operands_);
    return usage;
  }

 private:
  std::string operands_;
};

}  // namespace

CommandLine::CommandLine(const std::vector<Command>& table)
    : table_(table),
      app_("kxview - render, inspect and search line-printer and plain-text files", "kxview") {
  app_.set_version_flag("--version", VersionText,
                        "show the versions of kxview and of the libraries it runs with");
  // No command at all passes the parse, so that --list-code-pages works alone and Run can give its
  // own message.
  app_.require_subcommand(0, 1);
  // An option given twice takes its last value: the settings files'
  // values come first, and the command line's after them win.
  app_.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app_.add_flag("--list-code-pages", list_code_pages_, "list the code pages offered and exit");
  for (const Command& c : table_) {
    CLI::App* cmd = app_.add_subcommand(c.name, c.summary);
    // Leftover arguments are then kept by CLI11 without an error, and Files sorts them into files
    // and unknown options later.
    if (c.files == FileArguments::kLeft) cmd->allow_extras();
    if (!c.operands.empty()) cmd->formatter(std::make_shared<UsageFormatter>(c.operands));
    commands_.push_back(cmd);
  }
  // Null slots mark commands whose options have not been added yet.
  options_.resize(table_.size());
}

// The null check makes repeated calls harmless; adding the same options to a command twice would
// make CLI11 throw.
void CommandLine::AddOptionsOf(std::size_t row) const {
  if (options_[row] == nullptr) options_[row] = table_[row].add(*commands_[row]);
}

void CommandLine::AddAllOptions() const {
  for (std::size_t i = 0; i < table_.size(); ++i) AddOptionsOf(i);
}

// Returns false when help or the version was asked for and has been printed, so there is nothing
// to run. A usage error is thrown.
bool CommandLine::Parse(const std::vector<std::string>& args) {
  args_ = args;
  // What follows "--" is never an option; CLI11 is not shown it.
  std::vector<std::string> parsed = args;
  // "search a -- -x" leaves "search a" to parse and keeps "-x" in tail_, which Files adds back as
  // a file.
  const auto dashes = std::find(parsed.begin(), parsed.end(), "--");
  if (dashes != parsed.end()) {
    tail_.assign(dashes + 1, parsed.end());
    parsed.erase(dashes, parsed.end());
  }
  // The settings files' options go right after the command's name, before
  // the user's own.
  const auto named = std::find_if_not(parsed.begin(), parsed.end(), IsOption);
  const Command* row = named != parsed.end() ? FindCommand(table_, *named) : nullptr;
  // A command that is not one is an error, help asked or not: the help
  // of kxview as a whole would answer a question that was not asked.
  if (named != parsed.end() && row == nullptr) {
    // With the help flags gone, the parse fails on the unknown name instead of answering with
    // help.
    parsed.erase(std::remove_if(parsed.begin(), parsed.end(),
                                [](const std::string& a) { return a == "-h" || a == "--help"; }),
                 parsed.end());
  }
  if (row == nullptr || row->settings != SettingsFiles::kApplied) {
    AddAllOptions();
  } else {
    AddOptionsOf(static_cast<std::size_t>(row - table_.data()));
  }
  if (row != nullptr && row->settings != SettingsFiles::kIgnored) {
    config_ = LoadConfig();
    if (!config_.entries.empty()) {
      // The check gets a new CommandLine each time it asks for a parser, so trial parses leave no
      // values in this one. The returned pointer aims at app_ but shares ownership of the whole
      // CommandLine, which keeps the bound fields alive.
      CheckConfig(config_, Configurable(), [this] {
        const auto fresh = std::make_shared<CommandLine>(table_);
        fresh->AddAllOptions();
        return std::shared_ptr<CLI::App>(fresh, &fresh->app_);
      });
    }
  }
  if (row != nullptr && row->settings == SettingsFiles::kApplied) {
    const std::vector<std::string> from_files =
        ConfigArguments(EntriesInForce(config_, *app_.get_subcommand(row->name)));
    // The iterator is still good: the only erase after it was found is for an unknown command, and
    // row is set here. "search -i" with --from-page=2 from a settings file becomes "search
    // --from-page=2 -i".
    parsed.insert(named + 1, from_files.begin(), from_files.end());
  }
  given_ = parsed;
  try {
    ParseMade(parsed);
  } catch (const CLI::ParseError& e) {
    // Help and version are answers, not errors.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app_.exit(e);
      return false;
    }
    // The options of all commands are added before the error is worded, as up to here perhaps only
    // one command had its own.
    AddAllOptions();
    throw UsageOf(e, app_, table_, args_);
  }
  return true;
}

// Parses the arguments as they are, with no settings files and no handling of "--".
void CommandLine::ParseArguments(std::vector<std::string> args) {
  AddAllOptions();
  ParseMade(std::move(args));
}

void CommandLine::ParseMade(std::vector<std::string> args) {
  // CLI11 takes the arguments last first.
  std::reverse(args.begin(), args.end());
  app_.parse(args);
}

int CommandLine::Run() {
  const Command* command = chosen();
  std::vector<std::string> files;
  if (command != nullptr && command->files == FileArguments::kLeft) {
    try {
      // Done before the code page list is printed, so an unknown option is an error even beside
      // --list-code-pages.
      files = Files(*command, tail_);
    } catch (const CLI::ParseError& e) {
      AddAllOptions();
      throw UsageOf(e, app_, table_, args_);
    }
  }
  if (list_code_pages_) return RunListCodePages();
  if (command == nullptr) {
    std::fputs(fmt::format("kxview: give a command: {}\n\n", OneOf(CommandNames(table_))).c_str(),
               stderr);
    std::fputs(app_.help().c_str(), stderr);
    return kExitFailure;
  }
  // Thrown as a signal, not an error: it carries the command's name out to whoever set hand_over_.
  if (hand_over_ && command->in_library) throw RunInCommandsLibrary{command->name};
  return options(*command).Run({*this, *command, std::move(files)});
}

// At most one command can have been parsed, so the first found is the one. Null when none was
// given.
const Command* CommandLine::chosen() const {
  for (std::size_t i = 0; i < table_.size(); ++i) {
    if (commands_[i]->parsed()) return &table_[i];
  }
  return nullptr;
}

CommandOptions& CommandLine::options(const Command& command) const {
  for (std::size_t i = 0; i < table_.size(); ++i) {
    // Rows are matched by address, so a copy of a row ends in the logic_error below.
    if (&table_[i] == &command) {
      AddOptionsOf(i);
      return *options_[i];
    }
  }
  throw std::logic_error("the command '" + command.name + "' is not a row of this table");
}

std::vector<std::string> CommandLine::Files(const Command& command,
                                            const std::vector<std::string>& tail) const {
  const CLI::App* cmd = app_.get_subcommand(command.name);
  std::vector<std::string> files = cmd->remaining();
  std::vector<std::string> unknown;
  for (const std::string& arg : files) {
    // A lone "-" means standard input and stays a file. The tail is added after this test, so
    // names there may begin with a dash.
    if (arg.size() > 1 && arg[0] == '-') unknown.push_back(arg);
  }
  if (!unknown.empty()) throw CLI::ExtrasError(cmd->get_name(), unknown);
  files.insert(files.end(), tail.begin(), tail.end());
  return files;
}

std::vector<const CLI::App*> CommandLine::Configurable() const {
  std::vector<std::string> not_set;
  for (const Command& c : table_) {
    if (c.settings != SettingsFiles::kApplied) not_set.push_back(c.name);
  }
  // Needed before the commands are handed out, as those not yet used would have no options to
  // show.
  AddAllOptions();
  return ConfigurableCommands(app_, not_set);
}

bool TakeStandardInput(std::vector<std::string>& inputs) {
  if (!inputs.empty()) return true;
  // A terminal would leave the program waiting for typing, and an empty input has nothing to read;
  // both count as no input.
  if (isatty(STDIN_FILENO) == 1 || StandardInputSize() == 0) return false;
  inputs.emplace_back("-");
  return true;
}

// For commands whose arguments are all files: the result is never empty, since no files and no
// usable standard input is a usage error.
std::vector<std::string> InputsOf(const CommandCall& call) {
  std::vector<std::string> inputs = call.files;
  if (!TakeStandardInput(inputs)) {
    throw UsageError(call.command.name, InputRequired(call.command.name, call.command.verb));
  }
  return inputs;
}

}  // namespace kxv::viewer
