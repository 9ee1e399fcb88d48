/*
 * Makes a nameless file in TMPDIR, or in /tmp when that is unset or empty, and reads it back by
 * offset until the destructor closes it.
 */
#include "viewer/serve/memory_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "viewer/common/error.h"

namespace kxv::viewer::serve {

namespace {

int OpenTemporary() {
  const char* dir = std::getenv("TMPDIR");
  const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw Error(
        fmt::format("cannot make a temporary file in '{}': {}; set TMPDIR to a "
                    "folder you may write to",
                    folder, std::strerror(errno)));
  }
  return fd;
}

}  // namespace

MemoryFile::MemoryFile() {
  fd_ = OpenTemporary();
  path_ = fmt::format("/proc/self/fd/{}", fd_);
}

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) ::close(fd_);
}

uint64_t MemoryFile::size() const {
  struct stat st {};
  // A failed fstat counts as size 0, so ReadAll then gives an empty string.
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

std::string MemoryFile::Read(uint64_t offset, std::size_t count) const {
  std::string out(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    // pread leaves the descriptor's own offset alone, so a writer using fd() carries on where it
    // was.
    const ssize_t n =
        ::pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // End of file (0) and other errors both stop here; the caller just gets a shorter string.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

}  // namespace kxv::viewer::serve
