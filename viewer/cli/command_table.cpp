#include "viewer/cli/command_table.h"

#include <algorithm>

namespace kxv::viewer {

// Each command's options and run, in its cmd_*_options.cpp.
std::unique_ptr<CommandOptions> RenderCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> InfoCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> SearchCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> ServeCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> BatchCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> ConfigCommand(CLI::App& cmd);
std::unique_ptr<CommandOptions> CompletionCommand(CLI::App& cmd);

const std::vector<Command>& Commands() {
  using enum FileArguments;
  using enum SettingsFiles;
  static const std::vector<Command> table = {
      {"render",
       "draw pages to PDF, SVG, PNG or text",
       "render", "one input file", "", kLeft, kApplied, RenderCommand},
      {"info", "show the encoding and the pages of a file",
       "inspect", "one input file", "", kLeft, kApplied, InfoCommand},
      {"search", "find a text; exit 1 when it is not there",
       "search", "an input file and a text",
       "to find a text that begins with a dash, write --text=", kLeft, kApplied, SearchCommand},
      {"serve", "show files in a web browser",
       "show", "one input file", "", kOptions, kApplied, ServeCommand},
      {"batch", "render many files into a folder, with a report",
       "", "one input file", "", kLeft, kApplied, BatchCommand},
      {"config", "show the settings in force and where each came from",
       "", "one input file", "", kOptions, kShown, ConfigCommand},
      {"completion", "write the shell completion script of kxview",
       "", "one input file", "", kOptions, kIgnored, CompletionCommand},
  };
  return table;
}

const Command* FindCommand(const std::vector<Command>& table, std::string_view name) {
  const auto it = std::find_if(table.begin(), table.end(),
                               [&](const Command& c) { return c.name == name; });
  return it == table.end() ? nullptr : &*it;
}

std::vector<std::string> CommandNames(const std::vector<Command>& table) {
  std::vector<std::string> names;
  for (const Command& c : table) names.push_back(c.name);
  return names;
}

}  // namespace kxv::viewer
