/*
 * Defines the one table of commands and the two lookups over it. Each row pairs the words that
 * help and messages show with the function that makes that command's options, so code that walks
 * the table needs no list of commands of its own. Rows are handed out by reference or pointer,
 * never copied, so a table must outlive what was found in it.
 */
#include "viewer/cli/command_table.h"

#include <algorithm>

#include "bdt/include/kxv/output_formats.h"

namespace kxv::viewer {

// Each command's options and run, in its cmd_*_options.cpp.
std::unique_ptr<CommandOptions> RenderCommand(CLI::App& cmd);
// A row stores the address of one of these in Command::add, a plain function pointer, so the
// signatures must match it exactly. Building the table calls none of them; options are made only
// when add is called.
std::unique_ptr<CommandOptions> PrintCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> InfoCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> SearchCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> ServeCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> BatchCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> IndexCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> ConfigCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> CompletionCommand(CLI::App& cmd);

// The table is built on the first call and lives until the program exits, so the reference may be
// kept, as CommandLine does.
const std::vector<Command>& Commands() {
  using enum FileArguments;
  using enum SettingsFiles;
  // Designated initializers must follow the order in which Command declares its fields. A field
  // left out takes its default there: info has in_library false, and config has an empty verb. A
  // row without .add would hold a null pointer.
  static const std::vector<Command> table = {
      {.name = "render",
       .summary = "draw pages to " + kxv::bdt::FormatList(kxv::bdt::FormatWord::kTitle, "or"),
       .verb = "render",
       .arguments = "input files",
       .operands = "[FILE...]",
       .files = kLeft,
       .settings = kApplied,
       .in_library = true,
       .add = RenderCommand},
      {.name = "print",
       .summary = "print files through CUPS, drawn as render draws them",
       .verb = "print",
       .arguments = "input files",
       .files = kLeft,
       .settings = kApplied,
       .in_library = true,
       .add = PrintCommand},
      {.name = "info",
       .summary = "show the encoding and the pages of a file",
       .verb = "inspect",
       .arguments = "input files",
       .operands = "[FILE...]",
       .files = kLeft,
       .settings = kApplied,
       .add = InfoCommand},
      {.name = "search",
       .summary = "find a text; exit 1 when it is not there",
       .verb = "search",
       .arguments = "an input file and a text",
       .operands = "[FILE...] TEXT",
       .dash_advice = "to find a text that begins with a dash, write --text=",
       .files = kLeft,
       .settings = kApplied,
       .add = SearchCommand},
      {.name = "serve",
       .summary = "show files in a web browser",
       .verb = "show",
       .arguments = "input files",
       .files = kOptions,
       .settings = kApplied,
       .in_library = true,
       .add = ServeCommand},
      {.name = "batch",
       .summary = "render many files into a folder, with a report",
       .arguments = "one manifest or folder",
       .operands = "SOURCE",
       .files = kLeft,
       .settings = kApplied,
       .in_library = true,
       .add = BatchCommand},
      {.name = "index",
       .summary = "add files and folders to an archive that search and serve read",
       .verb = "index",
       .arguments = "files and folders",
       .files = kLeft,
       .settings = kApplied,
       .in_library = true,
       .add = IndexCommand},
      {.name = "config",
       .summary = "show the settings in force and where each came from",
       .arguments = "at most one command's name",
       .files = kOptions,
       .settings = kShown,
       .add = ConfigCommand},
      {.name = "completion",
       .summary = "write the shell completion script of kxview",
       .arguments = "one shell's name",
       .files = kOptions,
       .settings = kIgnored,
       .add = CompletionCommand},
  };
  return table;
}

// The match is exact and case-sensitive: "info" finds its row, "Info" or "inf" gives null. Were a
// name in the table twice, the first row would win.
const Command* FindCommand(const std::vector<Command>& table, std::string_view name) {
  const auto it =
      std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
  // The pointer goes into the vector's own storage, so it holds only while `table` lives and is
  // not changed.
  return it == table.end() ? nullptr : &*it;
}

// The names are copied, so the result does not depend on `table` afterwards.
std::vector<std::string> CommandNames(const std::vector<Command>& table) {
  std::vector<std::string> names;
  for (const Command& c : table) names.push_back(c.name);
  return names;
}

}  // namespace kxv::viewer
