// The settings files: a user's defaults over the machine's, each an INI
// file whose keys are the long names of kxview's options, in sections
// named after the commands; keys before any section are for every command
// that takes them.
#pragma once

#include <string>
#include <vector>

namespace kxv::viewer {

struct ConfigEntry {
  std::string section;  // empty: before any section
  std::string key;
  std::string value;
  std::string file;
  int line = 0;  // from 1
};

struct ConfigSource {
  std::string path;
  bool found = false;
};

struct LoadedConfig {
  std::vector<ConfigSource> sources;  // the machine's file, then the user's
  std::vector<ConfigEntry> entries;   // in that order, each file's in its order
};

// $KXV_SYSCONFDIR/kxv/kxview.ini, else /etc/kxv/kxview.ini.
std::string MachineConfigPath();
// $XDG_CONFIG_HOME/kxv/kxview.ini, else $HOME/.config/kxv/kxview.ini;
// empty when neither variable is set.
std::string UserConfigPath();

// Reads the files that exist. Throws Error naming the file and the line
// for a line that is not a section, a key = value or a comment, and for a
// file that is there but cannot be read.
LoadedConfig LoadConfig();

// Reads one file into `out`; answers whether it was there.
bool ReadConfigFile(const std::string& path, std::vector<ConfigEntry>& out);

}  // namespace kxv::viewer
