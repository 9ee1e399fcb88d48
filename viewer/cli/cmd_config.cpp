// kxview config: the settings the files put in force, command by command,
// with the file and line each comes from.
#include <fmt/format.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "viewer/cli/config_args.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

// Both forms take their entries from EntriesInForce, command by command in the order given. The
// text form puts everything but the sections and settings behind a semicolon.
int RunConfig(const LoadedConfig& config, const std::vector<const CLI::App*>& commands, bool json) {
  if (json) {
    // Made an array from the start, since an empty list would otherwise be written as null and not
    // as [].
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const ConfigSource& s : config.sources) {
      files.push_back({{"path", s.path}, {"found", s.found}});
    }
    nlohmann::ordered_json settings = nlohmann::ordered_json::array();
    for (const CLI::App* c : commands) {
      for (const ConfigEntry& e : EntriesInForce(config, *c)) {
        settings.push_back({{"command", c->get_name()},
                            {"key", e.key},
                            {"value", e.value},
                            {"file", e.file},
                            {"line", e.line}});
      }
    }
    const nlohmann::ordered_json doc = {
        {"units", {{"line", "from 1, in its file"}}}, {"files", files}, {"settings", settings}};
    // Bytes that are not UTF-8 in a path or value are replaced, where the default handler would
    // throw.
    std::puts(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return kExitOk;
  }
  std::string out = "; settings files, each over the one before:\n";
  for (const ConfigSource& s : config.sources) {
    // Files that were looked for but not found are listed too, so a reader sees where one could be
    // put.
    out += fmt::format(";   {}{}\n", s.path, s.found ? "" : " (not there)");
  }
  for (const CLI::App* c : commands) {
    out += fmt::format("[{}]\n", c->get_name());
    for (const ConfigEntry& e : EntriesInForce(config, *c)) {
      const std::string setting = fmt::format("{} = {}", e.key, e.value);
      // The width pads but does not cut: "a = b" gets 25 spaces, which lines up the sources, and a
      // longer setting pushes its own to the right.
      out += fmt::format("{:<30} ; {}:{}\n", setting, e.file, e.line);
    }
  }
  std::fputs(out.c_str(), stdout);
  return kExitOk;
}

}  // namespace kxv::viewer
