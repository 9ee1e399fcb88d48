#include "viewer/cli/file_pool.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <new>
#include <optional>

namespace kxv::viewer {

namespace {

// The longest wait in poll, so that tick is still called about ten times a second while no child
// writes.
constexpr int kTickMs = 100;

// Runs one work and answers its outcome; nothing escapes.
FileOutcome RunOne(const FileWork& work, std::size_t index) {
  FileOutcome outcome;
  const auto start = std::chrono::steady_clock::now();
  struct Timed {
    FileOutcome& o;
    std::chrono::steady_clock::time_point start;
    ~Timed() {
      o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  } timed{outcome, start};
  try {
    outcome.result = work(index);
    outcome.done = true;
  } catch (const std::bad_alloc&) {
    outcome.error = "not enough memory; close other programs and try again";
  } catch (const std::exception& e) {
    outcome.error = e.what();
  } catch (...) {
    outcome.error = "an unexpected failure";
  }
  return outcome;
}

// A worker's answer for one file: "done seconds status pages" or "error
// seconds" and the message; after "done", each warning on a line of its
// own.
std::string Encode(const FileOutcome& o) {
  if (o.done) {
    std::string text = fmt::format("done {} {} {} {}", o.seconds, o.result.status, o.result.pages,
                                   o.result.sheets);
    for (std::string w : o.result.warnings) {
      std::replace(w.begin(), w.end(), '\n', ' ');
      text += "\n" + w;
    }
    return text;
  }
  return fmt::format("error {} {}", o.seconds, o.error);
}

FileOutcome Decode(const std::string& text) {
  FileOutcome o;
  int used = 0;
  if (text.rfind("done ", 0) == 0) {
    unsigned long long pages = 0;
    unsigned long long sheets = 0;
    int status = 0;
    if (std::sscanf(text.c_str() + 5, "%lf %d %llu %llu", &o.seconds, &status, &pages, &sheets) ==
        4) {
      o.done = true;
      o.result.status = status;
      o.result.pages = pages;
      o.result.sheets = sheets;
      for (std::size_t at = text.find('\n'); at != std::string::npos;) {
        const std::size_t end = text.find('\n', at + 1);
        o.result.warnings.push_back(
            text.substr(at + 1, end == std::string::npos ? end : end - at - 1));
        at = end;
      }
      return o;
    }
  }
  if (text.rfind("error ", 0) == 0 &&
      std::sscanf(text.c_str() + 6, "%lf %n", &o.seconds, &used) >= 1) {
    o.error = text.substr(6 + static_cast<std::size_t>(used));
  }
  return o;
}

// A signal that stops the run, as the parent's handler heard it: the
// children are stopped, what is known is reported, and the signal then
// ends the parent as it would have.
volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void OnStopSignal(int sig) { g_stop_signal = sig; }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The stop signals caught while children run, and given back after.
class StopSignals {
 public:
  StopSignals() {
    g_stop_signal = 0;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      struct sigaction sa {};
      sa.sa_handler = OnStopSignal;
      sigemptyset(&sa.sa_mask);
      ::sigaction(kStopSignals[i], &sa, &old_[i]);
    }
  }
  ~StopSignals() { Restore(); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  void Restore() {
    if (restored_) return;
    restored_ = true;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      ::sigaction(kStopSignals[i], &old_[i], nullptr);
    }
  }

 private:
  struct sigaction old_[std::size(kStopSignals)]{};
  bool restored_ = false;
};

// In a child: it ends with its parent, even one killed without a chance
// to stop it, so that nothing goes on writing for a run that is over.
void EndWithParent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have ended before the call.
  if (::getppid() != parent) ::_exit(1);
}

std::string SignalText(int sig) { return fmt::format("signal {} ({})", sig, strsignal(sig)); }

// A worker: a child process that takes the indices of files, one at a
// time, on its end of a socket, and answers each with its outcome, framed
// by its length, on the same socket. It ends when the socket does.
struct Worker {
  int socket = -1;  // the parent's end
  bool busy = false;
  std::size_t index = 0;  // the file it works on, while busy
  std::string report;     // what it has answered so far of that file
};

bool SendAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads `size` bytes, waiting for them; false at the end of the socket.
bool ReadAll(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

constexpr std::size_t kFrame = sizeof(uint64_t);

// The child's side: works on every index it is given until the parent
// closes the socket.
[[noreturn]] void ServeFiles(int fd, const FileWork& work) {
  for (;;) {
    uint64_t index = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&index), sizeof index)) ::_exit(0);
    const FileOutcome outcome = RunOne(work, static_cast<std::size_t>(index));
    std::fflush(nullptr);
    const std::string text = Encode(outcome);
    const uint64_t size = text.size();
    if (!SendAll(fd, reinterpret_cast<const char*>(&size), sizeof size) ||
        !SendAll(fd, text.data(), text.size())) {
      ::_exit(1);
    }
  }
}

// Reads what is waiting on the worker's socket; answers false at its end.
bool Drain(Worker& worker) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(worker.socket, buf, sizeof buf);
    if (n > 0) {
      worker.report.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

// The whole answer of the worker's file, once it has all come.
std::optional<std::string> Answer(Worker& worker) {
  if (worker.report.size() < kFrame) return std::nullopt;
  uint64_t size = 0;
  std::memcpy(&size, worker.report.data(), sizeof size);
  if (worker.report.size() - kFrame < size) return std::nullopt;
  std::string text = worker.report.substr(kFrame, size);
  worker.report.erase(0, kFrame + size);
  return text;
}

void Reap(pid_t pid, int* wstatus) {
  while (::waitpid(pid, wstatus, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<FileOutcome> RunFiles(
    std::size_t count, unsigned jobs, const FileWork& work, const std::function<void()>& tick,
    const std::function<void(std::size_t, const FileOutcome&)>& finished) {
  std::vector<FileOutcome> outcomes(count);
  if (jobs <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      outcomes[i] = RunOne(work, i);
      if (finished) finished(i, outcomes[i]);
    }
    return outcomes;
  }
  // Processes that live for many files: what one file loads (the filter,
  // the fonts and their metrics) serves the next ones, and starting a
  // process is paid once per worker, not once per file.
  const std::size_t most = std::min<std::size_t>(jobs, count);
  std::map<pid_t, Worker> workers;
  std::size_t next = 0;
  // What the children print must not be printed again by each of them.
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  StopSignals stop_signals;
  const auto done = [&](std::size_t index, FileOutcome outcome) {
    outcomes[index] = std::move(outcome);
    if (finished) finished(index, outcomes[index]);
  };
  std::string start_error;  // why the last worker could not be started
  while (next < count ||
         std::any_of(workers.begin(), workers.end(), [](const auto& w) { return w.second.busy; })) {
    if (const int sig = g_stop_signal; sig != 0) {
      // Stopped: the workers go too, and every file not converted says so.
      for (auto& [pid, worker] : workers) ::kill(pid, SIGTERM);
      for (auto& [pid, worker] : workers) {
        Reap(pid, nullptr);
        ::close(worker.socket);
        if (!worker.busy) continue;
        FileOutcome stopped;
        stopped.error =
            fmt::format("the run was stopped by {} while it was converted", SignalText(sig));
        done(worker.index, std::move(stopped));
      }
      workers.clear();
      for (; next < count; ++next) {
        FileOutcome stopped;
        stopped.error =
            fmt::format("the run was stopped by {} before it was converted", SignalText(sig));
        done(next, std::move(stopped));
      }
      std::fflush(nullptr);
      stop_signals.Restore();
      ::raise(sig);
      return outcomes;
    }
    // Workers started, or started again for those that died, while files
    // wait for them.
    const auto idle = static_cast<std::size_t>(std::count_if(
        workers.begin(), workers.end(), [](const auto& w) { return !w.second.busy; }));
    for (std::size_t added = 0;
         workers.size() < most && idle + added < count - next && g_stop_signal == 0; ++added) {
      int fds[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        start_error = std::strerror(errno);
        break;
      }
      const pid_t pid = ::fork();
      if (pid == 0) {
        // The parent's stop handlers are not the child's: a stop signal
        // ends the child, through the output files' cleanup.
        stop_signals.Restore();
        EndWithParent(parent);
        ::close(fds[0]);
        // The other workers' sockets end when the parent closes them.
        for (auto& [other, worker] : workers) ::close(worker.socket);
        ServeFiles(fds[1], work);
      }
      ::close(fds[1]);
      if (pid < 0) {
        start_error = std::strerror(errno);
        ::close(fds[0]);
        break;
      }
      ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
      workers[pid] = Worker{fds[0], false, 0, {}};
    }
    if (workers.empty()) {
      // Not one process could be had: the files wait for none.
      for (; next < count; ++next) {
        FileOutcome failed;
        failed.error = fmt::format("cannot start a process: {}", start_error);
        done(next, std::move(failed));
      }
      break;
    }
    for (auto& [pid, worker] : workers) {
      if (worker.busy || next >= count) continue;
      const uint64_t index = next;
      // A worker that cannot be told has died: its end is read below.
      if (!SendAll(worker.socket, reinterpret_cast<const char*>(&index), sizeof index)) continue;
      worker.busy = true;
      worker.index = next++;
    }
    // The sockets are read while the workers run, so that none waits on a
    // full socket; a worker whose socket ends has died.
    std::vector<pollfd> fds;
    for (auto& [pid, worker] : workers) fds.push_back({worker.socket, POLLIN, 0});
    ::poll(fds.data(), fds.size(), kTickMs);
    for (auto it = workers.begin(); it != workers.end();) {
      Worker& worker = it->second;
      const bool open = Drain(worker);
      if (worker.busy) {
        if (std::optional<std::string> text = Answer(worker)) {
          worker.busy = false;
          FileOutcome outcome = Decode(*text);
          if (!outcome.done && outcome.error.empty()) {
            outcome.error = "the process converting it gave no answer";
          }
          done(worker.index, std::move(outcome));
        }
      }
      if (open) {
        ++it;
        continue;
      }
      int wstatus = 0;
      Reap(it->first, &wstatus);
      ::close(worker.socket);
      if (worker.busy) {
        FileOutcome outcome;
        if (WIFSIGNALED(wstatus)) {
          outcome.error = fmt::format("the process converting it ended by signal {} ({})",
                                      WTERMSIG(wstatus), strsignal(WTERMSIG(wstatus)));
        } else {
          outcome.error = "the process converting it ended without an answer";
        }
        done(worker.index, std::move(outcome));
      }
      it = workers.erase(it);
    }
    if (tick) tick();
  }
  for (auto& [pid, worker] : workers) ::close(worker.socket);
  for (auto& [pid, worker] : workers) Reap(pid, nullptr);
  return outcomes;
}

}  // namespace kxv::viewer
