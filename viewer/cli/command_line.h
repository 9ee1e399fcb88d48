// kxview's command line, made from a table of commands (command_table.h):
// kxview's own options and each command's, bound to what a parse fills
// in; the settings files' options put before the user's; the command the
// user named run.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "viewer/cli/command_table.h"
#include "viewer/cli/config_file.h"

namespace kxv::viewer {

class CommandLine {
 public:
  explicit CommandLine(const std::vector<Command>& table = Commands());
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Parses the program's arguments (without its name): reads the settings
  // files of the command named, puts their options right after its name
  // and hides "--" and what follows from CLI11. Answers false when help or
  // the version was asked for, which it has written. Throws UsageError for
  // a mistake in the arguments, Error for one in a settings file.
  bool Parse(const std::vector<std::string>& args);

  // Parses `args` as they stand, in order: no settings files, no "--".
  // Throws what CLI11 throws.
  void ParseArguments(std::vector<std::string> args);

  // Runs the command the parse chose, given its files; with none, says
  // which there are. Throws UsageError and Error.
  int Run();
  // From now on, Run throws RunInCommandsLibrary for a command whose row
  // is in_library, before it runs: what kxview does.
  void HandOverLibraryCommands() { hand_over_ = true; }

  const std::vector<Command>& table() const { return table_; }
  // The whole command line, every command's options made.
  const CLI::App& app() const {
    AddAllOptions();
    return app_;
  }
  // The row of the command the parse chose; null when none was named.
  const Command* chosen() const;
  // The options of `command`, a row of table().
  CommandOptions& options(const Command& command) const;
  // The files of `command` (one that takes kLeft): what the parse left
  // to it, in order, then `tail`. A word of the rest that begins with a
  // dash (but "-") is an option nothing takes: throws CLI::ExtrasError,
  // as CLI11 would. A list of file names is not CLI11's to split (it would
  // take "[a,b]" for a list).
  std::vector<std::string> Files(const Command& command,
                                 const std::vector<std::string>& tail) const;
  // The settings files, when the command chosen reads them.
  const LoadedConfig& config() const { return config_; }
  // The arguments parsed: the settings files' options, then the user's,
  // without "--" and what follows it.
  const std::vector<std::string>& given() const { return given_; }
  // The commands whose options the settings files set, as app() has them.
  std::vector<const CLI::App*> Configurable() const;

 private:
  const std::vector<Command>& table_;
  CLI::App app_;
  bool list_code_pages_ = false;
  // A command's options are made when they are first needed: a parse
  // makes those of the command it names alone, unless it needs more (no
  // command, the settings files' checks, a usage error), as making every
  // command's costs more than the rest of a small file's info.
  void AddOptionsOf(std::size_t row) const;
  void AddAllOptions() const;
  // ParseArguments with the options made so far.
  void ParseMade(std::vector<std::string> args);

  std::vector<CLI::App*> commands_;  // one per row of table_
  // One per row of table_; null until made.
  mutable std::vector<std::unique_ptr<CommandOptions>> options_;
  std::vector<std::string> args_;  // as the user gave them
  bool hand_over_ = false;
  std::vector<std::string> given_;
  std::vector<std::string> tail_;  // after "--"
  LoadedConfig config_;
};

// With no file named, standard input is read when it is not a terminal
// and holds something; an empty one is taken for a forgotten name.
// Answers whether there is an input.
bool TakeStandardInput(std::vector<std::string>& inputs);

// The files `call` names, or standard input as TakeStandardInput takes
// it. Throws UsageError, in the words of the command's row, when there is
// no input.
std::vector<std::string> InputsOf(const CommandCall& call);

}  // namespace kxv::viewer
