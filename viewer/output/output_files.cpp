#include "viewer/output/output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "viewer/common/error.h"
#include "viewer/common/path_target.h"

namespace kxv::viewer {

namespace {

// What the signal handler needs, kept where it can read it without
// allocating: the private folder and how many files it may hold. The
// files inside are named by their number, so that the handler can name
// them again.
struct Pending {
  char folder[4096];
  std::atomic<unsigned> count{0};
  std::atomic<bool> active{false};
};
Pending g_pending;
// Set once a signal's handler has begun to remove the private folder; the
// handler then ends the process. Threads that are still drawing fail as
// the folder goes, and the failure must not end the process first, with
// another status and the folder half removed.
std::atomic<bool> g_cleaning{false};

// "folder/" + 8 digits, written into `out` without allocating.
void NumberedName(const char* folder, unsigned n, char* out, std::size_t size) {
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
  const char* folder = ::rename(g_pending.folder, moved) == 0 ? moved : g_pending.folder;
  char name[sizeof moved + 16];
  // A thread whose open() had found the folder before it moved may still
  // create its file there after that name was removed: the names are
  // removed again until the folder can go, for a moment at most.
  for (int round = 0; round < 50; ++round) {
    const unsigned count = g_pending.count.load();
    for (unsigned n = 0; n < count; ++n) {
      NumberedName(folder, n, name, sizeof name);
      ::unlink(name);
    }
    if (::rmdir(folder) == 0 || errno != ENOTEMPTY) break;
    const timespec pause{0, 2'000'000};
    ::nanosleep(&pause, nullptr);
  }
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
  g_cleaning.store(true);
  RemovePending();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved_errno;
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path p(path);
  const auto parent = p.parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

[[noreturn]] void ThrowCannotWrite(const std::string& what, int err) {
  throw Error(fmt::format(
      "cannot write '{}': {}; check that its folder exists and that you may write there", what,
      std::strerror(err)));
}

// Why a private folder cannot be made in `base`, which exists.
[[noreturn]] void ThrowCannotMakeFolder(const std::string& base, int err, bool from_tmpdir) {
  const std::string where =
      from_tmpdir ? fmt::format("'{}' (the folder for temporary files, $TMPDIR)", base)
                  : fmt::format("'{}'", base);
  const char* advice = from_tmpdir ? "set TMPDIR to a folder you may write to"
                                   : "choose a folder you may write to with -o";
  if (err == ENOENT) {
    throw Error(fmt::format("cannot make a file in {}: it takes no new files; {}", where, advice));
  }
  throw Error(fmt::format("cannot make a file in {}: {}; {}", where, std::strerror(err), advice));
}

constexpr const char kPrefix[] = ".kxview-";

// The process a private folder's name gives, or 0 for a name not ours.
pid_t OwnerOf(const char* name) {
  if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  const char* p = name + sizeof kPrefix - 1;
  long pid = 0;
  for (; *p >= '0' && *p <= '9' && pid < (1L << 30); ++p) pid = pid * 10 + (*p - '0');
  return *p == '-' ? static_cast<pid_t>(pid) : 0;
}

bool IsRunning(pid_t pid) {
  if (pid == ::getpid()) return false;  // an earlier process had this number
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes the folder `name` of `dir` with all it holds: a private folder
// may hold the private folders of the processes that wrote its parts.
// Links are removed, never followed; `depth` bounds the descent.
bool RemoveTree(int dir, const char* name, int depth) {
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return false;
  }
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (::unlinkat(fd, e->d_name, 0) != 0 && (errno == EISDIR || errno == EPERM) && depth > 0) {
      RemoveTree(fd, e->d_name, depth - 1);
    }
  }
  ::closedir(d);
  return ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
}

// Removes the files in the private folder `name` of `dir` and the folder,
// unless it is another user's, its process still runs, or its lock is held
// (a process of another PID namespace).
bool RemoveIfAbandoned(int dir, const char* name) {
  const pid_t pid = OwnerOf(name);
  if (pid <= 0 || IsRunning(pid)) return false;
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid()) {
    return false;
  }
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // The lock is held while the folder goes.
  const bool removed = RemoveTree(dir, name, 8);
  ::close(fd);
  return removed;
}

}  // namespace

int RemoveAbandonedFolders(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    if (RemoveIfAbandoned(::dirfd(d), e->d_name)) ++removed;
  }
  ::closedir(d);
  return removed;
}

namespace {

// RemoveAbandonedFolders, once for each folder in a process: a process
// that writes file after file into one folder (a batch's worker) would
// otherwise read the whole folder, its outputs among them, for each file.
void SweepOnce(const std::string& folder) {
  static std::mutex lock;
  static std::set<std::string> swept;
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (!swept.insert(folder).second) return;
  }
  RemoveAbandonedFolders(folder);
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

void CheckOutputPath(const std::string& path, uint64_t input_device, uint64_t input_inode,
                     OutputUse use) {
  const PathTarget target = ResolvePathTarget(path);
  if (target.kind == PathKind::kAbsent) return;
  if (use == OutputUse::kPageFile && target.kind != PathKind::kRegular) {
    throw Error(
        fmt::format("cannot write '{}': it is {}, and a format of one file per page replaces each "
                    "file whole; give -o a name in a folder of files",
                    path,
                    target.kind == PathKind::kDescriptor ? "a descriptor of this process"
                                                         : KindOfFile(target.st.st_mode)));
  }
  if (target.kind == PathKind::kDescriptor) return;
  if (target.st.st_dev == input_device && target.st.st_ino == input_inode) {
    throw Error(fmt::format("'{}' is the input itself; give another output name with -o", path));
  }
  ThrowIfReadOnly(path, target);
}

OutputFiles::OutputFiles(const std::string& target) : target_(target) {
  std::string base;
  bool from_tmpdir = true;
  if (target == "-") {
    write_into_ = STDOUT_FILENO;
  } else {
    const PathTarget resolved = ResolvePathTarget(target);
    ThrowIfReadOnly(target, resolved);
    if (resolved.kind == PathKind::kDescriptor) {
      write_into_ = ::fcntl(resolved.descriptor, F_DUPFD_CLOEXEC, 3);
      if (write_into_ < 0) ThrowCannotWrite(target, errno);
      own_write_into_ = true;
    } else if (resolved.kind == PathKind::kWrittenInto) {
      write_into_ = ::open(resolved.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (write_into_ < 0) {
        const int err = errno;
        throw Error(fmt::format("cannot write '{}': {}; check that you may write to it", target,
                                std::strerror(err)));
      }
      own_write_into_ = true;
    } else {
      base = FolderOf(resolved.path);
      from_tmpdir = false;
    }
  }
  if (from_tmpdir) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
    struct stat st {};
    const int err = ::stat(base.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (err != 0) {
      if (own_write_into_) ::close(write_into_);
      throw Error(fmt::format(
          "the folder for temporary files '{}' ($TMPDIR) cannot be used: {}; set TMPDIR "
          "to a folder you may write to",
          base, std::strerror(err)));
    }
  }
  SweepOnce(base);
  std::string templ = fmt::format("{}/{}{}-XXXXXX", base, kPrefix, ::getpid());
  if (templ.size() + 2 >= sizeof g_pending.folder) {
    if (own_write_into_) ::close(write_into_);
    throw Error(fmt::format("the output folder name '{}' is too long", base));
  }
  const SignalBlock block;
  if (::mkdtemp(templ.data()) == nullptr) {
    const int err = errno;
    if (own_write_into_) ::close(write_into_);
    ThrowCannotMakeFolder(base, err, from_tmpdir);
  }
  folder_ = templ;
  lock_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX | LOCK_NB);
  std::memcpy(g_pending.folder, folder_.c_str(), folder_.size() + 1);
  g_pending.count.store(0);
  g_pending.active.store(true);
}

OutputFiles::~OutputFiles() {
  // A signal's handler is removing the files on another thread and will
  // end the process with that signal: this thread waits for it.
  while (g_cleaning.load()) {
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  if (!committed_) Discard();
  if (lock_fd_ >= 0) ::close(lock_fd_);
  if (own_write_into_) ::close(write_into_);
}

std::string OutputFiles::Add(const std::string& final_path) {
  char name[4096 + 16];
  NumberedName(folder_.c_str(), static_cast<unsigned>(entries_.size()), name, sizeof name);
  entries_.push_back({name, final_path});
  g_pending.count.store(static_cast<unsigned>(entries_.size()));
  return name;
}

std::string OutputFiles::AddScratch() { return Add(std::string()); }

std::vector<std::string> OutputFiles::Finals() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_) {
    if (!e.final_path.empty()) out.push_back(e.final_path);
  }
  return out;
}

std::string OutputFiles::Explain(const std::string& message) const {
  std::string out = message;
  const auto replace_all = [&out](const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = out.find(from); at != std::string::npos;
         at = out.find(from, at + to.size())) {
      out.replace(at, from.size(), to);
    }
  };
  for (const Entry& e : entries_) {
    replace_all(e.temp, e.final_path.empty() ? target_ : e.final_path);
  }
  replace_all(folder_, target_ == "-" ? std::string("the temporary folder") : FolderOf(target_));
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
  for (const Entry& e : entries_) {
    if (e.final_path.empty()) ::unlink(e.temp.c_str());
  }
  if (write_into_ >= 0) {
    CopyOut();
  } else {
    MoveIntoPlace();
  }
  g_pending.active.store(false);
  ::rmdir(folder_.c_str());
  committed_ = true;
}

// Two steps: every file that will be replaced first gets a second name
// in the private folder, then the new files are renamed over the old
// ones. A rename that fails undoes the ones before it from those names.
void OutputFiles::MoveIntoPlace() {
  struct Move {
    const Entry* entry;
    std::string path;    // the file the final name leads to
    std::string backup;  // empty: nothing was there
  };
  std::vector<Move> moves;
  const auto fail = [&](std::size_t moved, const std::string& message) {
    for (std::size_t k = moved; k-- > 0;) {
      const Move& m = moves[k];
      if (m.backup.empty()) {
        ::unlink(m.path.c_str());
      } else {
        ::rename(m.backup.c_str(), m.path.c_str());
      }
    }
    for (std::size_t k = moved; k < moves.size(); ++k) {
      if (!moves[k].backup.empty()) ::unlink(moves[k].backup.c_str());
    }
    Discard();
    committed_ = true;
    throw Error(message);
  };
  for (const Entry& e : entries_) {
    if (e.final_path.empty()) continue;
    PathTarget target;
    try {
      target = ResolvePathTarget(e.final_path);
      if (target.kind == PathKind::kWrittenInto || target.kind == PathKind::kDescriptor) {
        throw Error(
            fmt::format("cannot write '{}': it is no longer a regular file; render "
                        "again",
                        e.final_path));
      }
      ThrowIfReadOnly(e.final_path, target);
    } catch (const Error& error) {
      fail(0, error.what());
    }
    Move m{&e, target.path, {}};
    if (target.kind == PathKind::kRegular) {
      // The new file takes the old one's permissions and, where this user
      // may give them, its owner and group.
      ::chmod(e.temp.c_str(), target.st.st_mode & 0777);
      if (::chown(e.temp.c_str(), target.st.st_uid, target.st.st_gid) != 0 &&
          ::chown(e.temp.c_str(), static_cast<uid_t>(-1), target.st.st_gid) != 0) {
        // Kept as made, owned by this user.
      }
      m.backup = fmt::format("{}/b{:08}", folder_, moves.size());
      if (::link(target.path.c_str(), m.backup.c_str()) != 0) {
        const int err = errno;
        m.backup.clear();
        moves.push_back(std::move(m));
        fail(0, fmt::format("cannot replace '{}': {}; remove it or choose another name",
                            e.final_path, std::strerror(err)));
      }
    }
    moves.push_back(std::move(m));  // NOLINT(bugprone-use-after-move): fail above throws
  }
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (::rename(moves[i].entry->temp.c_str(), moves[i].path.c_str()) != 0) {
      const int err = errno;
      fail(i, fmt::format("cannot write '{}': {}; check that you may write there. The files that "
                          "were there before are as they were",
                          moves[i].entry->final_path, std::strerror(err)));
    }
  }
  for (const Move& m : moves) {
    if (!m.backup.empty()) ::unlink(m.backup.c_str());
  }
}

void OutputFiles::CopyOut() {
  const std::string where =
      target_ == "-" ? std::string("standard output") : fmt::format("'{}'", target_);
  for (const Entry& e : entries_) {
    if (e.final_path.empty()) continue;
    const int fd = ::open(e.temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowCannotWrite(target_, errno);
    char buffer[65536];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      ssize_t off = 0;
      while (off < n) {
        const ssize_t w = ::write(write_into_, buffer + off, static_cast<std::size_t>(n - off));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          const int err = errno;
          ::close(fd);
          throw Error(fmt::format("cannot write to {}: {}", where, std::strerror(err)));
        }
        off += w;
      }
    }
    ::close(fd);
    ::unlink(e.temp.c_str());
  }
}

}  // namespace kxv::viewer
