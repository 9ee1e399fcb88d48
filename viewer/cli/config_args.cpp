/*
 * Checks the entries of the settings files against the options CLI11 knows, and turns those that
 * win into arguments. CheckConfig reports the first mistake by trying each entry on a command line
 * of its own; EntriesInForce then picks the winners for one command, and ConfigArguments writes
 * them out. Checking and picking share one test of which keys a command takes. EntriesInForce
 * drops a key its command does not take without a word, so mistakes are reported only if
 * CheckConfig has run.
 */
#include "viewer/cli/config_args.h"

#include <fmt/format.h>

#include <algorithm>

#include "viewer/cli/suggest.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

// Whether `key` is the long name of an option that a file may set on `command`. A key holding '='
// is refused because it is later written as "--key=value", where the first '=' would end the name
// early. An option that can also be given by position is refused, even when it has a long name.
bool Takes(const CLI::App& command, const std::string& key) {
  if (key.empty() || key == "help" || key.find('=') != std::string::npos) return false;
  const CLI::Option* option = command.get_option_no_throw("--" + key);
  return option != nullptr && !option->get_positional();
}

std::string Where(const ConfigEntry& e) { return fmt::format("{}:{}", e.file, e.line); }

// Options that name a file kxview writes. A settings file gives defaults
// for every run, so one of these would have every run write over the one
// file; they are given on the command line only.
constexpr const char* kWrittenFiles[] = {"output", "report", "trace"};

// This looks at the key alone, whatever the section, so the key is refused even where no command
// would take it.
void CheckNamesNoFileToWrite(const ConfigEntry& e) {
  for (const char* key : kWrittenFiles) {
    if (e.key != key) continue;
    throw Error(fmt::format(
        "{}: '{}' names a file that kxview writes, which a settings file may not: every run "
        "would write to it; give --{} on the command line instead",
        Where(e), e.key, e.key));
  }
}

std::string Names(const std::vector<const CLI::App*>& commands) {
  std::string names;
  for (const CLI::App* c : commands) {
    if (!names.empty()) names += ", ";
    names += c->get_name();
  }
  return names;
}

// Tries `--key=value` on `command` of a fresh command line.
void TryValue(const ConfigEntry& e, const std::string& command, const AppFactory& make) {
  // A parse leaves its values in the app it ran on, so each trial gets a new one and cannot affect
  // the next.
  const std::shared_ptr<CLI::App> app = make();
  // CLI11 takes the arguments last first.
  std::vector<std::string> args{"--" + e.key + "=" + e.value, command};
  // For json = true on info this parses "info --json=true". RequiredError is itself a ParseError,
  // so its handler has to come first; otherwise a command that needs an argument would refuse
  // every entry.
  try {
    app->parse(args);
  } catch (const CLI::RequiredError&) {
    // The command's own arguments are not the entry's to give.
  } catch (const CLI::ParseError& error) {
    throw Error(fmt::format("{}: '{} = {}' is refused for 'kxview {}': {}", Where(e), e.key,
                            e.value, command, error.what()));
  }
}

}  // namespace

std::vector<const CLI::App*> ConfigurableCommands(const CLI::App& app,
                                                  const std::vector<std::string>& not_set) {
  std::vector<const CLI::App*> commands;
  // Without a filter, CLI11 would answer only the subcommands a parse has chosen; one that accepts
  // everything gives all those declared.
  for (const CLI::App* c : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (std::find(not_set.begin(), not_set.end(), c->get_name()) == not_set.end()) {
      commands.push_back(c);
    }
  }
  return commands;
}

void CheckConfig(const LoadedConfig& config, const std::vector<const CLI::App*>& commands,
                 const AppFactory& make) {
  for (const ConfigEntry& e : config.entries) {
    CheckNamesNoFileToWrite(e);
    std::vector<const CLI::App*> targets;
    for (const CLI::App* c : commands) {
      // An entry above the first section is meant for every command, one in a section for that
      // command alone.
      if (e.section.empty() || e.section == c->get_name()) targets.push_back(c);
    }
    if (targets.empty()) {
      std::vector<std::string> names;
      for (const CLI::App* c : commands) names.push_back(c->get_name());
      const std::optional<std::string> meant = Nearest(e.section, names);
      throw Error(meant ? fmt::format("{}: [{}] is not a command; did you mean [{}]?", Where(e),
                                      e.section, *meant)
                        : fmt::format("{}: [{}] is not a command; name sections after one of: {}",
                                      Where(e), e.section, Names(commands)));
    }
    // A common key needs only one command that takes it; the others are passed over. Its value,
    // though, must suit each command that does take it, since the first refusal throws.
    bool taken = false;
    for (const CLI::App* c : targets) {
      if (!Takes(*c, e.key)) continue;
      taken = true;
      TryValue(e, c->get_name(), make);
    }
    // The suggestion is drawn from the target commands alone and passes the same test as the
    // entry's key, so it cannot propose a key that would be refused in turn.
    if (!taken) {
      std::vector<std::string> keys;
      for (const CLI::App* c : targets) {
        for (const CLI::Option* o : c->get_options()) {
          for (const std::string& name : o->get_lnames()) {
            if (Takes(*c, name)) keys.push_back(name);
          }
        }
      }
      const std::optional<std::string> meant = Nearest(e.key, keys);
      throw Error(fmt::format(
          "{}: '{}' is not an option of {}; {}", Where(e), e.key,
          e.section.empty() ? std::string("any command") : fmt::format("'kxview {}'", e.section),
          meant ? fmt::format("did you mean '{}'?", *meant)
                : std::string("keys are the long names of options, such as code-page")));
    }
  }
}

std::vector<ConfigEntry> EntriesInForce(const LoadedConfig& config, const CLI::App& command) {
  // Later entries win: the files are read machine first, and within a
  // file the command's own section is put after the common keys.
  std::vector<const ConfigEntry*> ordered;
  // The file counts before the section. If the machine's file has json = true under [info] and the
  // user's has a common json = false, the order is true, then false, and the user's false wins for
  // info.
  for (const ConfigSource& source : config.sources) {
    for (const bool own : {false, true}) {
      for (const ConfigEntry& e : config.entries) {
        if (e.file != source.path) continue;
        // The first pass keeps the entries without a section, the second those of this command's
        // section; entries of other commands fail both.
        if (own ? e.section != command.get_name() : !e.section.empty()) continue;
        if (Takes(command, e.key)) ordered.push_back(&e);
      }
    }
  }
  std::vector<ConfigEntry> in_force;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // An entry is dropped when the same key comes again later, so the last one stays, at its own
    // place: keys a, b, a give b, a.
    const bool replaced =
        std::any_of(ordered.begin() + static_cast<std::ptrdiff_t>(i) + 1, ordered.end(),
                    [&](const ConfigEntry* later) { return later->key == ordered[i]->key; });
    if (!replaced) in_force.push_back(*ordered[i]);
  }
  return in_force;
}

// Name and value go into one argument, so a value with spaces or a leading dash stays with its
// option. The arguments come in reading order, not last first as TryValue needs them, and nothing
// is checked here.
std::vector<std::string> ConfigArguments(const std::vector<ConfigEntry>& entries) {
  std::vector<std::string> args;
  for (const ConfigEntry& e : entries) args.push_back("--" + e.key + "=" + e.value);
  return args;
}

}  // namespace kxv::viewer
