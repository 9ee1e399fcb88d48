#include "viewer/cli/file_pool.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <new>

namespace kxv::viewer {

namespace {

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

// The child's report to its parent: "done status pages" or "error" and
// the message, on one pipe the parent reads once the child has ended;
// after "done", each warning on a line of its own.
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

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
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

struct Child {
  std::size_t index = 0;
  int pipe = -1;
  std::string report;
};

// Reads what is waiting on the child's pipe; answers false at its end.
bool Drain(Child& child) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(child.pipe, buf, sizeof buf);
    if (n > 0) {
      child.report.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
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
  std::map<pid_t, Child> running;
  std::size_t next = 0;
  // What the children print must not be printed again by each of them.
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  StopSignals stop_signals;
  while (next < count || !running.empty()) {
    if (const int sig = g_stop_signal; sig != 0) {
      // Stopped: the children go too, and every file not converted says so.
      for (auto& [pid, child] : running) ::kill(pid, SIGTERM);
      for (auto& [pid, child] : running) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ::close(child.pipe);
        outcomes[child.index].error =
            fmt::format("the run was stopped by {} while it was converted", SignalText(sig));
        if (finished) finished(child.index, outcomes[child.index]);
      }
      running.clear();
      for (; next < count; ++next) {
        outcomes[next].error =
            fmt::format("the run was stopped by {} before it was converted", SignalText(sig));
        if (finished) finished(next, outcomes[next]);
      }
      std::fflush(nullptr);
      stop_signals.Restore();
      ::raise(sig);
      return outcomes;
    }
    while (next < count && running.size() < jobs && g_stop_signal == 0) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) {
        outcomes[next++].error = fmt::format("cannot start a process: {}", std::strerror(errno));
        continue;
      }
      const pid_t pid = ::fork();
      if (pid == 0) {
        // The parent's stop handlers are not the child's: a stop signal
        // ends the child, through the output files' cleanup.
        stop_signals.Restore();
        EndWithParent(parent);
        ::close(fds[0]);
        const FileOutcome outcome = RunOne(work, next);
        std::fflush(nullptr);
        WriteAll(fds[1], Encode(outcome));
        ::_exit(0);
      }
      ::close(fds[1]);
      if (pid < 0) {
        ::close(fds[0]);
        outcomes[next++].error = fmt::format("cannot start a process: {}", std::strerror(errno));
        continue;
      }
      ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
      running[pid] = Child{next++, fds[0], {}};
    }
    // The pipes are read while the children run, so that none waits on a
    // full pipe; a child is done when its pipe ends and it has exited.
    std::vector<pollfd> fds;
    for (auto& [pid, child] : running) fds.push_back({child.pipe, POLLIN, 0});
    ::poll(fds.data(), fds.size(), kTickMs);
    for (auto it = running.begin(); it != running.end();) {
      Child& child = it->second;
      if (Drain(child)) {
        ++it;
        continue;
      }
      int wstatus = 0;
      pid_t got = 0;
      do {
        got = ::waitpid(it->first, &wstatus, 0);
      } while (got < 0 && errno == EINTR);
      ::close(child.pipe);
      FileOutcome& outcome = outcomes[child.index];
      if (got == it->first && WIFSIGNALED(wstatus)) {
        outcome.error = fmt::format("the process converting it ended by signal {} ({})",
                                    WTERMSIG(wstatus), strsignal(WTERMSIG(wstatus)));
      } else if (got == it->first && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) {
        outcome = Decode(child.report);
        if (!outcome.done && outcome.error.empty()) {
          outcome.error = "the process converting it gave no answer";
        }
      } else {
        outcome.error = "the process converting it ended without an answer";
      }
      if (finished) finished(child.index, outcome);
      it = running.erase(it);
    }
    if (tick) tick();
  }
  return outcomes;
}

}  // namespace kxv::viewer
