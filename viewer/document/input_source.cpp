/*
 * Turns an input name into a path that can be opened and read by position. The constructor keeps
 * the name as it is, points to the one copy of standard input that the process shares, or makes a
 * copy of its own. Both kinds of copy go through CopyToTemporary and are reached as
 * /proc/self/fd/N, so such a path works only while its descriptor stays open. A file's copy is
 * closed by its InputSource; the shared one stays open for later sources.
 */
#include "viewer/document/input_source.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "viewer/common/error.h"
#include "viewer/common/standard_streams.h"

namespace kxv::viewer {

namespace {

// 4294967295 bytes, so the position just past the last byte still fits in 32 bits; a file of
// exactly 4 GiB is refused.
constexpr uint64_t kMaxBytes = (uint64_t{1} << 32) - 1;

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// A write may take fewer bytes than it was given, so the rest is offered again. On false, errno
// still holds the cause for the caller's message.
bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

struct Copy {
  int fd = -1;
  std::string path;
  uint64_t size = 0;
};

void CopyBytes(int from, Copy& copy, const std::string& shown) {
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = ::read(from, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(fmt::format("cannot read {}: {}", shown, std::strerror(errno)));
    }
    if (n == 0) return;
    copy.size += static_cast<uint64_t>(n);
    // Checked before the block is written, so a pipe that never ends stops here and does not go on
    // filling the folder.
    if (copy.size > kMaxBytes) {
      throw Error(
          fmt::format("{} holds 4 GiB or more; kxview reads files under 4 GiB only, because the "
                      "filter counts byte positions in 32 bits (split it first)",
                      shown));
    }
    if (!WriteAll(copy.fd, block.data(), static_cast<std::size_t>(n))) {
      throw Error(
          fmt::format("cannot copy {} to a temporary file in '{}': {}; make room "
                      "there or set TMPDIR to another folder",
                      shown, TempFolder(), std::strerror(errno)));
    }
  }
}

// Copies what `from` holds into a fresh unlinked file.
Copy CopyToTemporary(int from, const std::string& shown) {
  std::string name = TempFolder() + "/kxview-input-XXXXXX";
  Copy copy;
  // mkostemp puts the real name in place of the X's, which is why the string must be writable and
  // why the unlink below finds the file.
  copy.fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (copy.fd < 0) {
    throw Error(
        fmt::format("cannot make a temporary file in '{}' to hold {}: {}; set TMPDIR to a folder "
                    "you may write",
                    TempFolder(), shown, std::strerror(errno)));
  }
  ::unlink(name.c_str());
  // The name is already gone, so closing the descriptor is all it takes to free the space of a
  // partial copy.
  try {
    CopyBytes(from, copy, shown);
  } catch (...) {
    ::close(copy.fd);
    throw;
  }
  copy.path = fmt::format("/proc/self/fd/{}", copy.fd);
  return copy;
}

// Standard input is read once, whoever asks first; a failure is kept and
// given to every later asker.
std::mutex g_stdin_lock;
std::optional<Copy> g_stdin;
std::string g_stdin_error;

// A pipe cannot be read twice, so either outcome is final: the copy or the error text, once set,
// answers later calls. The reference stays good after the lock is released because g_stdin is not
// changed again.
const Copy& StandardInputCopy() {
  const std::lock_guard<std::mutex> hold(g_stdin_lock);
  if (!g_stdin && g_stdin_error.empty()) {
    try {
      // A closed standard input would be read through whatever file took
      // its number since, such as the copy itself.
      if (StandardStreamClosed(STDIN_FILENO) || ::fcntl(STDIN_FILENO, F_GETFD) == -1) {
        throw Error(
            "standard input is closed, so there is nothing to read; give a file, or send one "
            "to kxview with '< FILE' or a pipe");
      }
      g_stdin = CopyToTemporary(STDIN_FILENO, kStandardInputName);
    } catch (const Error& e) {
      g_stdin_error = e.what();
    }
  }
  if (!g_stdin) throw Error(g_stdin_error);
  return *g_stdin;
}

}  // namespace

bool SizeUnreported(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

uint64_t StandardInputSize() { return StandardInputCopy().size; }

InputSource::InputSource(const std::string& name) : name_(name), path_(name) {
  if (name == "-") {
    path_ = StandardInputCopy().path;
    return;
  }
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. It is cleared again
  // before a copy is read.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  // A size of 0 also matches a file that really is empty, which costs only an empty copy. Pipes
  // and devices are not copied here and keep their own path.
  const bool copy =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_size == 0 || SizeUnreported(fd));
  if (copy) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    try {
      // From here the destructor closes the descriptor. It does not run when the constructor
      // throws, so CopyToTemporary closes its own on failure.
      const Copy made = CopyToTemporary(fd, "'" + name + "'");
      fd_ = made.fd;
      path_ = made.path;
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  ::close(fd);
}

InputSource::~InputSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::string InputSource::shown() const { return is_standard_input() ? kStandardInputName : name_; }

}  // namespace kxv::viewer
