// Runs the built kxview as a user would, and what it printed and answered.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kxv::test {

struct RunResult {
  int status = -1;      // exit status; 128 + n when killed by signal n
  std::string out;      // standard output
  std::string err;      // standard error
  long max_rss_kb = 0;  // the most memory it held, in KiB
};

// Runs kxview with `args` in `cwd` (empty: the current folder), with the
// environment of the tests changed by `env` (an empty value unsets), and
// `input` on its standard input.
RunResult RunKxview(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}, const std::string& cwd = "",
                    const std::string& input = "");

// Runs the program `argv[0]` (a full path) as RunKxview runs kxview: for
// kxview under another program (setpriv, a shell that sets limits).
RunResult RunProgram(std::vector<std::string> argv,
                     const std::map<std::string, std::string>& env = {},
                     const std::string& cwd = "", const std::string& input = "");

// kxview started in the background, its output discarded.
class Background {
 public:
  Background(const std::vector<std::string>& args, const std::string& cwd = "");
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  void Signal(int sig);
  // Whether it has ended, without waiting.
  bool Ended();
  // Waits for the end; the exit status, or 128 + n for signal n.
  int Wait();

 private:
  int pid_ = -1;
  int status_ = -1;
};

// A fresh empty folder under the temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted, hidden ones included.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
// What a shell command prints on standard output; nothing when it cannot run.
std::string Capture(const std::string& command);
void WriteFile(const std::string& path, const std::string& bytes);
std::string Sample(const std::string& name);  // path of a bundled sample

}  // namespace kxv::test
