// The settings files given to the command line: each entry becomes the
// option it names, placed before the user's own, so that the command line
// wins over the user's file, which wins over the machine's.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/cli/config_file.h"

namespace kxv::viewer {

// Makes a fresh command line of kxview, to try an entry on.
using AppFactory = std::function<std::shared_ptr<CLI::App>()>;

// The commands whose options the files may set: every command of `app`
// but those in `not_set`.
std::vector<const CLI::App*> ConfigurableCommands(const CLI::App& app,
                                                  const std::vector<std::string>& not_set);

// Throws Error naming the file and the line of the first entry that is in
// a section that is no command, names no option of its commands, or
// gives a value the option refuses.
void CheckConfig(const LoadedConfig& config, const std::vector<const CLI::App*>& commands,
                 const AppFactory& make);

// The entries in force for `command`, one per option, each the one that
// wins: the user's file over the machine's, and in one file the command's
// section over the keys for every command. In the order they were read.
std::vector<ConfigEntry> EntriesInForce(const LoadedConfig& config, const CLI::App& command);

// The arguments those entries make ("--key=value"), to put before the
// user's own.
std::vector<std::string> ConfigArguments(const std::vector<ConfigEntry>& entries);

// kxview config: writes the entries in force for each of `commands`, as
// an INI file with their places in comments, or as JSON.
int RunConfig(const LoadedConfig& config, const std::vector<const CLI::App*>& commands, bool json);

}  // namespace kxv::viewer
