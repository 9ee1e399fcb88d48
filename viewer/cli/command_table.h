// The commands of kxview in one table: the command line, its help, the
// shell completion, the usage messages and the dispatch are all made from
// it. Adding a command is one file with its options and its run
// (cmd_*_options.cpp) and one row in command_table.cpp.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kxv::viewer {

class CommandLine;
struct Command;

// What a command's run gets besides its own options.
struct CommandCall {
  const CommandLine& line;  // the whole command line: its app, settings files, arguments
  const Command& command;   // the row of the command that runs
  // The arguments that are not options, in order, then those after "--";
  // empty for a command whose arguments are options of its own.
  std::vector<std::string> files;
};

// One command's options, bound to the values the parse fills in, and what
// it does with them.
class CommandOptions {
 public:
  virtual ~CommandOptions() = default;
  // Runs the command after a parse; answers the exit status. Throws
  // UsageError for a mistake in the arguments, Error for any other failure.
  virtual int Run(const CommandCall& call) = 0;
};

// How a command is given the arguments that are not options.
enum class FileArguments {
  kOptions,  // as options of its own (positional ones included), by the parse
  kLeft,     // left by the parse to the command, which names them files
};

// Whether the settings files reach a command.
enum class SettingsFiles {
  kIgnored,  // not read
  kShown,    // read and checked, not applied
  kApplied,  // their options go before the user's own
};

struct Command {
  std::string name;
  std::string summary;  // its line in the help
  // What it does with its files, as "name the file to VERB after 'NAME'"
  // says; empty when it takes no files.
  std::string verb = {};
  // What its arguments are, as "'kxview NAME' takes ARGUMENTS, but also
  // got 'X'" says.
  std::string arguments = {};
  // What follows the options in its usage line ("FILE..."); empty when the
  // parse names them itself.
  std::string operands = {};
  // The advice after "'-x' is not an option of 'kxview NAME'" when no
  // option is near, followed by the argument: how to give one that begins
  // with a dash; empty: no advice.
  std::string dash_advice = {};
  FileArguments files = FileArguments::kOptions;
  SettingsFiles settings = SettingsFiles::kApplied;
  // Whether its run lives in the commands library (it draws, serves, reads
  // an archive or prints; commands_library.h), to which kxview hands the
  // command line before the run begins.
  bool in_library = false;
  // Adds the command's options to `cmd` and answers what they are bound to.
  std::unique_ptr<CommandOptions> (*add)(CLI::App& cmd) = nullptr;
};

// kxview's commands, in the order help and completion list them.
const std::vector<Command>& Commands();

// The row of `table` named `name`; null when there is none.
const Command* FindCommand(const std::vector<Command>& table, std::string_view name);

// The names of `table`'s commands, in its order.
std::vector<std::string> CommandNames(const std::vector<Command>& table);

}  // namespace kxv::viewer
