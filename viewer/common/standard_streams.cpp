/*
 * Fills closed standard descriptors with /dev/null and remembers which they were. The record only
 * gains entries, whether found here or handed over as bits.
 */
#include "viewer/common/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kxv::viewer {

namespace {

bool closed_at_start[3] = {false, false, false};

}  // namespace

void HoldStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    // Only EBADF means closed.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[fd] = true;
    // The lowest free number is this one, as the ones below are open.
    const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

bool StandardStreamClosed(int fd) { return fd >= 0 && fd < 3 && closed_at_start[fd]; }

unsigned StandardStreamsClosedAtStart() {
  unsigned closed = 0;
  for (int fd = 0; fd < 3; ++fd) {
    // Input and error closed give 1 | 4 = 5.
    if (closed_at_start[fd]) closed |= 1U << fd;
  }
  return closed;
}

void KeepStandardStreamsClosed(unsigned closed) {
  for (int fd = 0; fd < 3; ++fd) {
    if ((closed & (1U << fd)) != 0) closed_at_start[fd] = true;
  }
}

}  // namespace kxv::viewer
