// kxview config [COMMAND]: its options, and the run that takes them.
#include <fmt/format.h>

#include <algorithm>

#include "viewer/cli/command_line.h"
#include "viewer/cli/config_args.h"
#include "viewer/cli/usage.h"

namespace kxv::viewer {

namespace {

// The parser writes into the two members through references, so they must outlive the parsing.
class Config : public CommandOptions {
 public:
  explicit Config(CLI::App& app) {
    CLI::App* config = &app;
    config->add_option("command", config_command_, "only the settings of this command")
        ->type_name("COMMAND");
    config->add_flag("--json", config_json_, "write JSON");
  }

  int Run(const CommandCall& call) override {
    std::vector<const CLI::App*> commands = call.line.Configurable();
    if (!config_command_.empty()) {
      // The name must match in full. A command that exists but is not among the configurable ones
      // is refused like an unknown one.
      const auto it = std::find_if(commands.begin(), commands.end(), [&](const CLI::App* c) {
        return c->get_name() == config_command_;
      });
      if (it == commands.end()) {
        throw UsageError(call.command.name,
                         fmt::format("'{}' is not a command with settings", config_command_));
      }
      // The braces copy the pointer before the vector's contents are replaced, so reading through
      // the iterator here is valid.
      commands = {*it};
    }
    return RunConfig(call.line.config(), commands, config_json_);
  }

 private:
  std::string config_command_;
  // Stays false without the flag, which selects the text form.
  bool config_json_ = false;
};

}  // namespace

std::unique_ptr<CommandOptions> ConfigCommand(CLI::App& cmd) {
  return std::make_unique<Config>(cmd);
}

}  // namespace kxv::viewer
