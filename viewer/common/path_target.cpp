/*
 * Follows an output name link by link, as the kernel would, until it can say what kind of thing
 * lies at the end and under which real path. Each pass splits the current name into folder and
 * last part, makes the folder real, looks at the last part without following it, and either
 * answers or goes on with the link's text. The helpers above it recognise the folders where
 * ordinary file rules do not hold.
 */
#include "viewer/common/path_target.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

// As the kernel allows when it resolves a name.
constexpr int kMaxLinks = 40;

[[noreturn]] void ThrowMissingFolder(const std::string& name, int err) {
  throw Error(fmt::format(
      "cannot write '{}': {}; check that its folder exists and that you may write there", name,
      std::strerror(err)));
}

// Nine digits at most keep the value within an int for the later atoi.
bool IsNumber(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether `folder` (a real path) is the descriptor folder of this process
// or of one of its threads: its entries are links that only look like
// files elsewhere.
bool IsOwnDescriptorFolder(const std::string& folder) {
  // The folder is already real, so /proc/self has become the process's number. For process 812,
  // "/proc/812/task/815/fd" leaves the rest "815/fd", which is a number followed by "/fd".
  const std::string self = fmt::format("/proc/{}", ::getpid());
  if (folder == self + "/fd") return true;
  const std::string task = self + "/task/";
  if (folder.rfind(task, 0) != 0 || folder.size() < task.size() + 4) return false;
  const std::string rest = folder.substr(task.size());
  const std::size_t slash = rest.find('/');
  return slash != std::string::npos && IsNumber(rest.substr(0, slash)) &&
         rest.substr(slash) == "/fd";
}

bool IsSystemFolder(const struct statfs& fs) {
  return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

}  // namespace

// A regular file's mode gets the last answer too, so ask only once that kind is ruled out.
const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

PathTarget ResolvePathTarget(const std::string& name) {
  std::filesystem::path current(name);
  // Pass 0 looks at the name itself, so 40 links may be followed and a 41st ends in the error
  // below.
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    // A trailing slash, as in "out/", leaves an empty last part.
    const std::filesystem::path leaf = current.filename();
    if (leaf.empty() || leaf == "." || leaf == "..") {
      throw Error(
          fmt::format("cannot write '{}': it is a directory; give a file name with -o", name));
    }
    const std::filesystem::path parent = current.parent_path();
    const std::string folder_name = parent.empty() ? "." : parent.string();
    char real[PATH_MAX];
    if (::realpath(folder_name.c_str(), real) == nullptr) ThrowMissingFolder(name, errno);
    struct stat folder_st {};
    if (::stat(real, &folder_st) != 0) ThrowMissingFolder(name, errno);
    // realpath also succeeds on a plain file, and no call has failed here to set errno, so ENOTDIR
    // is given by hand.
    if (!S_ISDIR(folder_st.st_mode)) ThrowMissingFolder(name, ENOTDIR);
    const std::string folder = real;
    const std::string path = (folder == "/" ? "" : folder) + "/" + leaf.string();

    struct statfs fs {};
    const bool system = ::statfs(real, &fs) == 0 && IsSystemFolder(fs);
    PathTarget target;
    // This must come before lstat: descriptor entries are links whose text, such as "pipe:[123]",
    // need not name a file. /dev/stdout usually arrives here on its second pass, as entry 1.
    if (system && IsOwnDescriptorFolder(folder) && IsNumber(leaf.string())) {
      target.kind = PathKind::kDescriptor;
      target.path = name;
      target.descriptor = std::atoi(leaf.c_str());
      return target;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      const int err = errno;
      if (err != ENOENT) ThrowMissingFolder(name, err);
      if (system) {
        throw Error(fmt::format(
            "cannot write '{}': '{}' is a folder of the system, which takes no new files; "
            "choose another folder",
            name, folder));
      }
      // The kind stays kAbsent. A dangling link ends here too, with the path it points to, not its
      // own.
      target.path = path;
      return target;
    }
    if (S_ISLNK(st.st_mode)) {
      std::string link(PATH_MAX, '\0');
      const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
      if (n < 0) ThrowMissingFolder(name, errno);
      // readlink writes no terminating zero, so the length comes from its answer.
      link.resize(static_cast<std::size_t>(n));
      const std::filesystem::path to(link);
      // A relative link counts from the folder that holds it, not from the working directory.
      current = to.is_absolute() ? to : std::filesystem::path(folder) / to;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      throw Error(
          fmt::format("cannot write '{}': it is a directory; give a file name with -o", name));
    }
    target.path = path;
    target.st = st;
    // Regular files of /proc and /sys are written into, since they cannot be replaced by a new
    // file.
    target.kind = S_ISREG(st.st_mode) && !system ? PathKind::kRegular : PathKind::kWrittenInto;
    return target;
  }
  throw Error(fmt::format(
      "cannot write '{}': its symbolic links lead round in a loop, or through more than "
      "{}; give the name of the file itself",
      name, kMaxLinks));
}

void ThrowIfReadOnly(const std::string& name, const PathTarget& target) {
  if (target.kind != PathKind::kRegular) return;
  // No write permission for anyone counts for root too, as a file made
  // read-only on purpose; otherwise the permissions of this user decide.
  const bool nobody_may = (target.st.st_mode & 0222) == 0;
  // AT_EACCESS asks for the effective user, the one a write would run as. Failures other than
  // EACCES are not reported here.
  if (nobody_may ||
      (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)) {
    throw Error(fmt::format("'{}' is read-only; remove it or choose another name", name));
  }
}

}  // namespace kxv::viewer
