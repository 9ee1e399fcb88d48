/*
 * Starts programs for the tests, collects what they print and how they end, and offers small
 * helpers for files and folders. Each run gets an environment that does not depend on the user's
 * settings, built before the fork. RunProgram feeds the input, reads both outputs until they close
 * and only then waits for the exit status. Background keeps the process id instead, and its
 * methods share one stored status, as the system hands out an exit status only once.
 */
#include "tests/viewer/kxview_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kxv::test {

namespace {

// Built in three layers, later ones winning: the environment of the test process, the fixed values
// of the tests, then the changes of the caller. A test can thus still set KXV_FILTER or another
// locale.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::size_t eq = entry.find('=');
    // Split at the first "=", so a value may itself hold one.
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // The tests decide which filter the program loads, in which locale and
  // on which paper by default.
  env.erase("KXV_FILTER");
  env["LC_ALL"] = "C.UTF-8";
  // Never the settings files of the user or of the machine: both are
  // looked for in an empty folder unless a test gives its own.
  // Open to every user, as tests also run kxview as another one.
  static const TempDir no_settings;
  // mkdtemp makes a folder that its owner alone can enter, hence the wider permissions. The static
  // initializer runs this once, however many programs are started.
  static const bool open_to_all = [] {
    std::filesystem::permissions(no_settings.path(), std::filesystem::perms(0755));
    return true;
  }();
  (void)open_to_all;
  // Neither subfolder is created here, so a lookup finds nothing in them.
  env["XDG_CONFIG_HOME"] = no_settings / "user";
  env["KXV_SYSCONFDIR"] = no_settings / "machine";
  env["PAPERSIZE"] = "letter";
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into the strings, so the vector must stay alive and unchanged until execve.
// The null at the end is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

RunResult RunKxview(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, const std::string& cwd,
                    const std::string& input) {
  std::vector<std::string> argv_strings{KXVIEW_PATH};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  return RunProgram(argv_strings, env, cwd, input);
}

RunResult RunProgram(std::vector<std::string> argv_strings,
                     const std::map<std::string, std::string>& env, const std::string& cwd,
                     const std::string& input) {
  std::vector<std::string> env_strings = Environment(env);
  std::vector<char*> argv = Pointers(argv_strings);
  std::vector<char*> envp = Pointers(env_strings);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // With O_CLOEXEC the child's own pipe ends vanish at execve, while the copies dup2 makes on 0, 1
  // and 2 stay open. Otherwise the program would hold the writing end of its own input and never
  // see that input end.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Must be _exit: the child is a copy of the test process and may not run its exit handlers or
    // flush its buffers. 127 is also what a failed execve gives.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent has to drop its copies of the writing ends, or the reads below would never reach
  // the end of the output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (!input.empty()) {
    // Small inputs only: they fit the pipe.
    const ssize_t w = write(in_pipe[1], input.data(), input.size());
    (void)w;
  }
  close(in_pipe[1]);

  RunResult run;
  // Both outputs are read as they come. Reading one to its end first could hang: the program would
  // block on the other pipe once that was full.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hangup too: what is left in the pipe comes out first, then
      // the 0 that closes it.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips entries with a negative descriptor, and so does the test at the top of the
        // loop.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int wstatus = 0;
  struct rusage usage {};
  // Waits after the outputs have closed, so a program with much to print can finish. wait4 rather
  // than waitpid, because it also gives the peak memory of this one child.
  while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.max_rss_kb = usage.ru_maxrss;
  return run;
}

namespace {

// Never negative: 0 to 255 for an exit, 137 for a kill by signal 9. Background relies on this, as
// a status below 0 means there that the process has not been collected.
int StatusOf(int wstatus) {
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace

Background::Background(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv_strings{KXVIEW_PATH};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = Environment({});
  std::vector<char*> argv = Pointers(argv_strings);
  std::vector<char*> envp = Pointers(env_strings);
  pid_ = fork();
  // A constructor that throws gets no destructor call, so kill never receives the -1 of a failed
  // fork, which would address every process the user may signal.
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

Background::~Background() {
  // Kills and then waits, so that neither a running program nor a zombie outlives the object.
  if (status_ < 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

// To be called only before Ended has returned true or Wait has returned: after that the system may
// give the same number to another process.
void Background::Signal(int sig) { kill(pid_, sig); }

bool Background::Ended() {
  if (status_ >= 0) return true;
  int wstatus = 0;
  // waitpid answers 0 while the program runs. Once it returns the id, the status is gone from the
  // system and must be kept here for Wait.
  if (waitpid(pid_, &wstatus, WNOHANG) == pid_) status_ = StatusOf(wstatus);
  return status_ >= 0;
}

int Background::Wait() {
  if (status_ >= 0) return status_;
  int wstatus = 0;
  while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
  }
  status_ = StatusOf(wstatus);
  return status_;
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "kxview-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the string then holds the real name.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders made read-only by a test must become writable to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // A link may lead out of the folder, to a device or a descriptor.
    if (it->is_symlink(ec)) continue;
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  // Errors go to ec, since throwing from a destructor would end the test program; what cannot be
  // removed stays behind.
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // The order in which a folder lists its entries is unspecified, so tests could not compare it
  // unsorted.
  std::sort(names.begin(), names.end());
  return names;
}

// Standard error is not captured and the exit status is dropped, so a command that fails halfway
// still returns what it printed.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces a file that is already there, which lets a test reuse one name for many cases.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Sample(const std::string& name) { return std::string(KXV_SAMPLES_DIR) + "/" + name; }

}  // namespace kxv::test
