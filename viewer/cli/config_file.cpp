/*
 * Finds the settings files through environment variables and reads them with the inih parser into
 * one flat list of entries. LoadConfig takes the machine's path, then the user's, and
 * ReadConfigFile appends what each file holds to the same vector. The parser pulls its lines
 * through ReadLine and hands each key to OnEntry; the two callbacks share one Reading, which
 * carries the line count and any failure.
 */
#include "viewer/cli/config_file.h"

#include <fmt/format.h>
#include <ini.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset, since both give an empty string.
  return value != nullptr ? value : "";
}

// The reader counts the lines, so that each key is known by its line.
struct Reading {
  std::FILE* file = nullptr;
  int line = 0;
  std::string path;
  std::vector<ConfigEntry>* out = nullptr;
  std::string failure;
};

char* ReadLine(char* str, int num, void* stream) {
  auto* r = static_cast<Reading*>(stream);
  char* got = std::fgets(str, num, r->file);
  if (got != nullptr) ++r->line;
  return got;
}

int OnEntry(void* user, const char* section, const char* name, const char* value) {
  auto* r = static_cast<Reading*>(user);
  // An exception must not pass through the C parser, so it is kept as text and thrown by
  // ReadConfigFile once the file is closed.
  try {
    r->out->push_back({section, name, value, r->path, r->line});
  } catch (...) {
    r->failure = "not enough memory to read the settings";
    return 0;
  }
  return 1;
}

}  // namespace

std::string MachineConfigPath() {
  const std::string dir = FromEnv("KXV_SYSCONFDIR");
  return (dir.empty() ? std::string("/etc") : dir) + "/kxv/kxview.ini";
}

std::string UserConfigPath() {
  const std::string xdg = FromEnv("XDG_CONFIG_HOME");
  if (!xdg.empty()) return xdg + "/kxv/kxview.ini";
  const std::string home = FromEnv("HOME");
  if (!home.empty()) return home + "/.config/kxv/kxview.ini";
  return {};
}

bool ReadConfigFile(const std::string& path, std::vector<ConfigEntry>& out) {
  Reading r;
  r.path = path;
  r.out = &out;
  r.file = std::fopen(path.c_str(), "re");
  if (r.file == nullptr) {
    // ENOTDIR means that a part of the path is not a directory, so the file cannot exist either.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw Error(
        fmt::format("cannot read the settings file '{}': {}; fix its permissions or "
                    "remove it",
                    path, std::strerror(errno)));
  }
  const int result = ini_parse_stream(&ReadLine, &r, &OnEntry, &r);
  std::fclose(r.file);
  // Looked at before the result: the 0 from OnEntry makes the parser report that line as bad, and
  // the user would be told of a wrong line instead of the lack of memory.
  if (!r.failure.empty()) throw Error(r.failure);
  if (result > 0) {
    throw Error(
        fmt::format("{}:{}: not a setting: write 'key = value', a [section] or a comment (; or #)",
                    path, result));
  }
  if (result < 0) throw Error(fmt::format("cannot read the settings file '{}'", path));
  return true;
}

LoadedConfig LoadConfig() {
  LoadedConfig config;
  for (const std::string& path : {MachineConfigPath(), UserConfigPath()}) {
    if (path.empty()) continue;
    config.sources.push_back({path, ReadConfigFile(path, config.entries)});
  }
  return config;
}

}  // namespace kxv::viewer
