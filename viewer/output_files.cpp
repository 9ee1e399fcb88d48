/*
 * Hands out numbered names inside a freshly made private folder, then either renames those files
 * to their final paths or copies them to standard output. The constructor makes the folder and
 * records it in g_pending, and Add raises the count there as names are given out. Commit finishes
 * the work; without it the destructor discards the files. A signal handler working only from
 * g_pending does the same removal when the process is killed, so changes to the folder and to
 * g_pending are made with the cleanup signals blocked.
 */
#include "viewer/output_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "viewer/error.h"

namespace kxv::viewer {

namespace {

// What the signal handler needs, kept where it can read it without
// allocating: the private folder and how many files it may hold. The
// files inside are named by their number, so that the handler can name
// them again.
struct Pending {
  char folder[4096];
  std::atomic<unsigned> count{0};
  // folder and count mean something only while this is true; it is set after both are filled in.
  std::atomic<bool> active{false};
};
Pending g_pending;

// "folder/" + 8 digits, written into `out` without allocating.
void NumberedName(const char* folder, unsigned n, char* out, std::size_t size) {
  // The bound leaves ten bytes for the slash, eight digits and the terminator. Number 42 gives
  // "/00000042": the divisor 10 yields the 4 and the divisor 1 the 2.
  std::size_t i = 0;
  for (; folder[i] != 0 && i + 10 < size; ++i) out[i] = folder[i];
  out[i++] = '/';
  for (int d = 7; d >= 0; --d) {
    unsigned p = 1;
    for (int k = 0; k < d; ++k) p *= 10;
    out[i++] = static_cast<char>('0' + (n / p) % 10);
  }
  out[i] = 0;
}

void RemovePending() {
  if (!g_pending.active.load()) return;
  // Threads that write the output may still be creating files in the
  // folder: it is moved aside first, so that no file can appear in what is
  // being removed.
  char moved[sizeof g_pending.folder + 2];
  std::size_t end = 0;
  for (; g_pending.folder[end] != 0; ++end) moved[end] = g_pending.folder[end];
  moved[end] = '~';
  moved[end + 1] = 0;
  // If the move fails, the files are removed under the folder's original name.
  const char* folder = ::rename(g_pending.folder, moved) == 0 ? moved : g_pending.folder;
  char name[sizeof moved + 16];
  // The count covers names handed out, whether or not their files were created yet; unlink merely
  // fails for those that do not exist.
  const unsigned count = g_pending.count.load();
  for (unsigned n = 0; n < count; ++n) {
    NumberedName(folder, n, name, sizeof name);
    ::unlink(name);
  }
  ::rmdir(folder);
  g_pending.active.store(false);
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Holds the cleanup signals back while the private folder and what the
// handler knows of it disagree.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  // Restores the earlier mask instead of unblocking, so a block nested in another, as when Commit
  // calls Discard, leaves the signals held until the outer one ends.
  ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

extern "C" void OnSignal(int sig) {
  // The signal stays blocked until the handler returns, and the code it
  // interrupted runs on a moment before it ends the process: its errno
  // must be as it was.
  const int saved_errno = errno;
  // After this the default action is restored and the signal raised again, so the process still
  // ends by that signal once the handler returns.
  RemovePending();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved_errno;
}

// "out/a.txt" gives "out"; a bare "a.txt" has no parent and gives ".".
std::string FolderOf(const std::string& path) {
  const std::filesystem::path p(path);
  const auto parent = p.parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

[[noreturn]] void ThrowCannotWrite(const std::string& what, int err) {
  throw Error(fmt::format(
      "cannot write '{}': {}; check that its folder exists and that you may write there",
      what, std::strerror(err)));
}

}  // namespace

void OutputFiles::InstallSignalCleanup() {
  for (int sig : kCleanupSignals) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

void CheckOutputPath(const std::string& path, uint64_t input_device, uint64_t input_inode) {
  struct stat st {};
  const std::string folder = FolderOf(path);
  if (::stat(folder.c_str(), &st) != 0) ThrowCannotWrite(path, errno);
  if (!S_ISDIR(st.st_mode)) ThrowCannotWrite(path, ENOTDIR);
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      throw Error(fmt::format(
          "cannot write '{}': it is a directory; give a file name with -o", path));
    }
    // Device and inode identify the file itself, so the input is recognised through a link or
    // another spelling of its path too.
    if (st.st_dev == input_device && st.st_ino == input_inode) {
      throw Error(fmt::format(
          "'{}' is the input itself; give another output name with -o", path));
    }
  }
}

OutputFiles::OutputFiles(const std::string& target) : target_(target) {
  std::string base;
  if (target == "-") {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
  } else {
    base = FolderOf(target);
  }
  std::string templ = base + "/.kxview-XXXXXX";
  // A name of 4095 characters is the longest that fits, since the terminator needs the last byte.
  if (templ.size() >= sizeof g_pending.folder) {
    throw Error(fmt::format("the output folder name '{}' is too long", base));
  }
  // A signal between making the folder and setting active would otherwise leave the folder behind.
  const SignalBlock block;
  if (::mkdtemp(templ.data()) == nullptr) {
    ThrowCannotWrite(target == "-" ? base : target, errno);
  }
  folder_ = templ;
  std::memcpy(g_pending.folder, folder_.c_str(), folder_.size() + 1);
  g_pending.count.store(0);
  g_pending.active.store(true);
}

OutputFiles::~OutputFiles() {
  if (!committed_) Discard();
}

std::string OutputFiles::Add(const std::string& final_path) {
  char name[4096 + 16];
  NumberedName(folder_.c_str(), static_cast<unsigned>(entries_.size()), name, sizeof name);
  entries_.push_back({name, final_path});
  // Raised before the caller learns the name, so no file can exist that the handler does not
  // count.
  g_pending.count.store(static_cast<unsigned>(entries_.size()));
  return name;
}

// An empty final path marks the entry as scratch: Finals, the renames and the copy to standard
// output all skip it.
std::string OutputFiles::AddScratch() { return Add(std::string()); }

std::vector<std::string> OutputFiles::Finals() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_) {
    if (!e.final_path.empty()) out.push_back(e.final_path);
  }
  return out;
}

void OutputFiles::Discard() {
  const SignalBlock block;
  g_pending.active.store(false);
  for (const Entry& e : entries_) ::unlink(e.temp.c_str());
  ::rmdir(folder_.c_str());
}

void OutputFiles::Commit() {
  const SignalBlock block;
  // Scratch files go first, because the rmdir at the end succeeds only on an empty folder.
  for (const Entry& e : entries_) {
    if (e.final_path.empty()) ::unlink(e.temp.c_str());
  }
  if (target_ == "-") {
    CopyToStandardOutput();
  } else {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].final_path.empty()) continue;
      if (::rename(entries_[i].temp.c_str(), entries_[i].final_path.c_str()) != 0) {
        const int err = errno;
        // If the third rename fails, the first two files are already at their final paths, where
        // Discard would not find them, so they are unlinked here.
        for (std::size_t k = 0; k < i; ++k) {
          if (!entries_[k].final_path.empty()) ::unlink(entries_[k].final_path.c_str());
        }
        Discard();
        // Discard has already run, so the destructor must not repeat it.
        committed_ = true;
        ThrowCannotWrite(entries_[i].final_path, err);
      }
    }
  }
  g_pending.active.store(false);
  ::rmdir(folder_.c_str());
  committed_ = true;
}

void OutputFiles::CopyToStandardOutput() {
  for (const Entry& e : entries_) {
    if (e.final_path.empty()) continue;
    const int fd = ::open(e.temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowCannotWrite(e.temp, errno);
    char buffer[65536];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      ssize_t off = 0;
      while (off < n) {
        // A write may take only part of the buffer; off advances by what was taken and the loop
        // sends the rest. Commit holds SIGPIPE back, so a closed pipe shows up here as an error
        // from write.
        const ssize_t w = ::write(STDOUT_FILENO, buffer + off, static_cast<std::size_t>(n - off));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          const int err = errno;
          ::close(fd);
          throw Error(fmt::format("cannot write to standard output: {}", std::strerror(err)));
        }
        off += w;
      }
    }
    ::close(fd);
    ::unlink(e.temp.c_str());
  }
}

}  // namespace kxv::viewer
