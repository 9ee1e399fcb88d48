#include "viewer/cli/usage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "viewer/cli/suggest.h"
#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"

namespace kxv::viewer {

namespace {

// The command the user asked for: the first argument that is not an
// option, since kxview itself takes no other.
std::string CommandOf(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg[0] != '-') return arg;
  }
  return {};
}

// The long options of `cmd`, as "--name".
std::vector<std::string> LongOptions(const CLI::App& cmd) {
  std::vector<std::string> names;
  for (const CLI::Option* o : cmd.get_options()) {
    for (const std::string& name : o->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// The argument after the command that begins with a dash, is not an
// option of kxview and comes before any name: a file name taken for an
// option. After the input, it is not the input.
std::string DashedName(const std::vector<std::string>& args, const std::string& command,
                       const CLI::App& cmd) {
  bool after_command = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return {};
    if (!after_command) {
      after_command = arg == command;
      continue;
    }
    if (arg.size() < 2 || arg[0] != '-') return {};
    const std::size_t eq = arg.find('=');
    const std::string name(arg.substr(0, eq));
    if (const CLI::Option* known = cmd.get_option_no_throw(name)) {
      if (eq == std::string::npos && known->get_items_expected_min() > 0) ++i;  // its value
      continue;
    }
    if (name == "-h" || name == "--help") continue;
    return arg;
  }
  return {};
}

std::string DashAdvice(const std::string& command, const std::string& dashed) {
  return fmt::format(
      "a file name that begins with a dash goes after '--' or with './': "
      "'kxview {} -- {}' or 'kxview {} ./{}'",
      command, dashed, command, dashed);
}

// The first required option of `cmd` the parse did not get.
const CLI::Option* MissingOption(const CLI::App& cmd) {
  for (const CLI::Option* o : cmd.get_options()) {
    if (o->get_required() && o->count() == 0) return o;
  }
  return nullptr;
}

std::string UnknownCommand(const std::string& command, const std::vector<Command>& table) {
  const std::vector<std::string> names = CommandNames(table);
  const std::optional<std::string> meant = Nearest(command, names);
  return meant ? fmt::format("'{}' is not a command; did you mean '{}'?", command, *meant)
               : fmt::format("'{}' is not a command; use {}", command, OneOf(names));
}

// Arguments no option took, `listed` as the parse left them: named in the
// order they were given.
std::string LeftOverMessage(const std::vector<std::string>& listed, const std::string& command,
                            const Command* row, const CLI::App& known,
                            const std::vector<std::string>& args, const std::string& dashed) {
  std::string extras;
  for (const std::string& arg : args) {
    if (arg == command || std::find(listed.begin(), listed.end(), arg) == listed.end()) continue;
    if (!extras.empty()) extras += ' ';
    extras += arg;
  }
  // None given by the user: they came from a settings file, and are named
  // last first, as CLI11 names them.
  if (extras.empty()) {
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
      extras += (extras.empty() ? "" : " ") + *it;
    }
  }
  const std::string where =
      command.empty() ? std::string("kxview") : fmt::format("'kxview {}'", command);
  // Without a command, every argument left begins with a dash: a word
  // that does not would have been taken for the command.
  if (extras.front() != '-') {
    return fmt::format("{} takes {}, but also got '{}'", where,
                       row != nullptr ? row->arguments : "one input file", extras);
  }
  std::string message = fmt::format("'{}' is not an option of {}", extras, where);
  const std::string first = extras.substr(0, extras.find_first_of(" ="));
  const std::optional<std::string> meant =
      first.rfind("--", 0) == 0 ? Nearest(first, LongOptions(known)) : std::nullopt;
  if (meant) {
    message += fmt::format("; did you mean {}?", *meant);
  } else if (row != nullptr && !row->dash_advice.empty()) {
    message += "; " + row->dash_advice + extras.substr(0, extras.find(' '));
  }
  if (!dashed.empty() && dashed.rfind("--", 0) != 0) message += "; " + DashAdvice(command, dashed);
  return message;
}

}  // namespace

int ReportUsage(const UsageError& e) {
  const std::string help =
      e.command().empty() ? "kxview --help" : fmt::format("kxview {} --help", e.command());
  std::fprintf(stderr, "kxview: %s\nSee '%s' for the options.\n", ShownText(e.what()).c_str(),
               help.c_str());
  return kExitFailure;
}

UsageError UsageOf(const CLI::ParseError& e, const CLI::App& app, const std::vector<Command>& table,
                   const std::vector<std::string>& args) {
  const std::string command = CommandOf(args);
  const Command* row = FindCommand(table, command);
  if (!command.empty() && row == nullptr) return UsageError("", UnknownCommand(command, table));
  const CLI::App* cmd = row != nullptr ? app.get_subcommand(command) : nullptr;
  const std::string dashed = cmd != nullptr ? DashedName(args, command, *cmd) : std::string();
  const std::string help = row != nullptr ? command : std::string();
  const std::vector<std::string> left = LeftOver(app);
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr && !left.empty()) {
    return UsageError(
        help, LeftOverMessage(left, command, row, cmd != nullptr ? *cmd : app, args, dashed));
  }
  const CLI::Option* missing =
      cmd != nullptr && dynamic_cast<const CLI::RequiredError*>(&e) ? MissingOption(*cmd) : nullptr;
  if (missing != nullptr && missing->get_positional() && !row->verb.empty()) {
    std::string message =
        fmt::format("input is required: name the file to {} after '{}'", row->verb, command);
    if (!dashed.empty()) {
      message +=
          fmt::format("; '{}' was taken for an option: {}", dashed, DashAdvice(command, dashed));
    }
    return UsageError(help, message);
  }
  // A value an option refuses, an option without its value: CLI11 names
  // the option, and our checks say what is wrong with the value.
  return UsageError(help, e.what());
}

std::vector<std::string> LeftOver(const CLI::App& app) {
  if (!app.get_allow_extras() && app.remaining_size() > 0) return app.remaining();
  for (const CLI::App* sub : app.get_subcommands()) {
    if (!sub->get_allow_extras()) {
      if (sub->remaining_size() > 0) return sub->remaining();
      continue;
    }
    std::vector<std::string> dashed;
    for (const std::string& arg : sub->remaining()) {
      if (arg.size() > 1 && arg[0] == '-') dashed.push_back(arg);
    }
    if (!dashed.empty()) return dashed;
  }
  return {};
}

std::string OneOf(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

std::string InputRequired(std::string_view command, std::string_view verb) {
  return fmt::format(
      "input is required: name the file to {} after '{}', or send it on standard input", verb,
      command);
}

}  // namespace kxv::viewer
