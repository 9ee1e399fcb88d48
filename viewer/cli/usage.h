// Mistakes on kxview's command line, said the one way kxview says them:
// what is wrong, then which help to read for the options.
#pragma once

#include <CLI/CLI.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/cli/command_table.h"

namespace kxv::viewer {

class UsageError : public std::runtime_error {
 public:
  // `command`: the command whose help says more; empty: kxview's own.
  UsageError(std::string command, const std::string& message)
      : std::runtime_error(message), command_(std::move(command)) {}
  const std::string& command() const { return command_; }

 private:
  std::string command_;
};

// Writes `e` to standard error as "kxview: MESSAGE" and "See 'kxview
// COMMAND --help' for the options."; answers the exit status of a usage
// mistake.
int ReportUsage(const UsageError& e);

// The mistake CLI11 reports as `e` for the arguments `args` (without the
// program's name, "--" and what follows it included), after it parsed
// them into `app`, whose commands are those of `table`. Said from what
// failed: the command named, the kind of `e`, the arguments the parse
// left over and the option that is missing; CLI11's own message only
// where it names what failed in words of ours.
UsageError UsageOf(const CLI::ParseError& e, const CLI::App& app, const std::vector<Command>& table,
                   const std::vector<std::string>& args);

// The arguments that neither an option nor the command may take, in the
// order the parse met them: of an app that takes no arguments but its
// options, all it left; of a command given its files, those that begin
// with a dash (but "-"). Looks at `app`, then at its commands that were
// parsed, and answers the first that has any.
std::vector<std::string> LeftOver(const CLI::App& app);

// "render, info, search or config".
std::string OneOf(const std::vector<std::string>& names);

// "input is required: name the file to VERB after 'COMMAND', or send it on
// standard input".
std::string InputRequired(std::string_view command, std::string_view verb);

}  // namespace kxv::viewer
