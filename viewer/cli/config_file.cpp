#include "viewer/cli/config_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset, since both give an empty string.
  return value != nullptr ? value : "";
}

// A settings file is a few lines: anything larger is no settings file.
constexpr std::size_t kMaxConfigBytes = 1 << 20;
// The parser cuts a longer line in two, and reads the second part as a
// line of its own.
constexpr std::size_t kMaxLineBytes = INI_MAX_LINE - 1;

// The reader hands the parser the file's text a line at a time and counts
// them, so that each key is known by its line.
struct Reading {
  std::string text;
  std::size_t at = 0;
  int line = 0;
  std::string path;
  std::vector<ConfigEntry>* out = nullptr;
  std::string failure;
};

char* ReadLine(char* str, int num, void* stream) {
  auto* r = static_cast<Reading*>(stream);
  if (r->at >= r->text.size() || num <= 1) return nullptr;
  const std::size_t end = r->text.find('\n', r->at);
  const std::size_t stop = end == std::string::npos ? r->text.size() : end + 1;
  const std::size_t n = std::min(stop - r->at, static_cast<std::size_t>(num - 1));
  std::memcpy(str, r->text.data() + r->at, n);
  str[n] = '\0';
  r->at += n;
  ++r->line;
  return str;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Throws Error for the lines the parser would misread: one too long for
// it, and an indented line after a key, which it would take as more of
// that key's value.
void CheckLines(const std::string& path, const std::string& text) {
  bool after_key = false;
  int number = 0;
  for (std::size_t at = 0; at < text.size(); ++number) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (line.size() > kMaxLineBytes) {
      throw Error(fmt::format("{}:{}: the line is {} bytes long; keep each line under {} bytes",
                              path, number + 1, line.size(), kMaxLineBytes + 1));
    }
    std::size_t first = 0;
    while (first < line.size() && IsSpace(line[first])) ++first;
    if (first == line.size() || line[first] == ';' || line[first] == '#') continue;
    if (first > 0 && after_key) {
      throw Error(fmt::format(
          "{}:{}: an indented line would be read as more of the value above; write each "
          "setting on one line, starting at the beginning of the line",
          path, number + 1));
    }
    after_key = line[first] != '[';
  }
}

// The file's text. Throws Error for anything but a regular file of a
// settings file's size; answers false when there is no file.
bool ReadText(const std::string& path, std::string& text) {
  // Not blocking: a FIFO in the file's place must not hold kxview up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw Error(
        fmt::format("cannot read the settings file '{}': {}; fix its permissions or "
                    "remove it",
                    path, std::strerror(errno)));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    throw Error(fmt::format("cannot read the settings file '{}': {}", path, std::strerror(errno)));
  }
  if (!S_ISREG(st.st_mode)) {
    throw Error(fmt::format(
        "the settings file '{}' is {}, not a file of settings; remove it, or put a file of "
        "'key = value' lines in its place",
        path, S_ISDIR(st.st_mode) ? "a folder" : "no regular file"));
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxConfigBytes) {
    throw Error(
        fmt::format("the settings file '{}' has {} bytes, more than a settings file's {}; "
                    "check that it is the right file",
                    path, st.st_size, kMaxConfigBytes));
  }
  text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw Error(
          fmt::format("cannot read the settings file '{}': {}", path, std::strerror(errno)));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  return true;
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
  if (!ReadText(path, r.text)) return false;
  CheckLines(path, r.text);
  const int result = ini_parse_stream(&ReadLine, &r, &OnEntry, &r);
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
