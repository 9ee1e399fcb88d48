/*
 * Carries the bytes of an output to a file, a descriptor or a string, and turns system error
 * numbers into messages with advice. Open settles the destination, Write gathers small pieces in a
 * buffer, and Close sends the rest and reports the outcome. Once open, a negative fd_ means
 * memory, which takes its bytes unbuffered. The first failure stays in error_ and stops all later
 * delivery.
 */
#include "bdt/output/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace kxv::bdt {

namespace {

// The most a file or descriptor is handed at once, short of a larger write.
// The buffer grows to it only as the output does: a small file (a page of
// SVG) takes no more memory than it needs. Every thread that draws holds
// one, so it stays small: larger ones save no time that shows.
constexpr std::size_t kBufferBytes = 64 << 10;

std::string Advice(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "Check that the folder exists.";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Choose a folder you may write to.";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Free some space or choose another place for the output.";
    case EISDIR:
      return "Give the name of a file, not of a folder.";
    case ENOMEM:
      return "Close other programs, or draw fewer pages at a time, then try again.";
    default:
      return "Check the folder and the disk, then try again.";
  }
}

}  // namespace

std::string CannotCreateMessage(const std::string& path, int err) {
  return "cannot create '" + path + "': " + std::strerror(err) + ". " + Advice(err);
}

std::string CannotWriteMessage(const std::string& path, int err) {
  return "could not write '" + path + "' completely: " + std::strerror(err) + ". " + Advice(err);
}

OutputFile::~OutputFile() {
  if (!open_) return;
  Flush();
  if (own_fd_) ::close(fd_);
}

bool OutputFile::Open(const OutputTarget& target) {
  target_ = target;
  switch (target.kind()) {
    case OutputTarget::Kind::kNone:
      error_ = "no output was given; name the output file";
      return false;
    case OutputTarget::Kind::kFile:
      // The process's umask narrows mode 0666, and O_CLOEXEC keeps the descriptor out of programs
      // started by exec.
      fd_ = ::open(target.name().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd_ < 0) {
        error_ = CannotCreateMessage(target.name(), errno);
        return false;
      }
      own_fd_ = true;
      break;
    case OutputTarget::Kind::kDescriptor:
      fd_ = target.descriptor();
      break;
    case OutputTarget::Kind::kMemory:
      target.bytes()->clear();
      break;
  }
  open_ = true;
  return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (!open_ || !error_.empty()) return false;
  if (size == 0) return true;
  const char* bytes = static_cast<const char*>(data);
  if (fd_ < 0) return Deliver(bytes, size);
  // What is held goes out before it would outgrow the buffer: with 65,000 bytes held, 1,000 more
  // would make 66,000, over 65,536, so the 65,000 are sent first and the 1,000 then start a new
  // buffer.
  if (buffer_.size() + size > kBufferBytes && !Flush()) return false;
  // The buffer is empty by now, so a large piece can bypass it without overtaking earlier bytes.
  if (size >= kBufferBytes) return Deliver(bytes, size);
  buffer_.append(bytes, size);
  return true;
}

bool OutputFile::Close() {
  if (!open_) return error_.empty();
  Flush();
  // Closing can itself report a write that failed late, so its result counts towards the outcome.
  if (own_fd_ && ::close(fd_) != 0) FailWrite(errno);
  open_ = false;
  own_fd_ = false;
  fd_ = -1;
  return error_.empty();
}

bool OutputFile::Flush() {
  if (buffer_.empty()) return error_.empty();
  const bool done = Deliver(buffer_.data(), buffer_.size());
  // Cleared after a failure too: error_ is set by then, and nothing is tried again.
  buffer_.clear();
  return done;
}

bool OutputFile::Deliver(const char* data, std::size_t size) {
  if (!error_.empty()) return false;
  if (fd_ < 0) {
    try {
      target_.bytes()->append(data, size);
    } catch (const std::bad_alloc&) {
      FailWrite(ENOMEM);
      return false;
    }
    return true;
  }
  while (size > 0) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped; one
    // interrupted by a signal is repeated.
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing sets no errno, so EIO stands in for it, and the loop ends
      // instead of spinning.
      FailWrite(n < 0 ? errno : EIO);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void OutputFile::FailWrite(int err) {
  if (error_.empty()) error_ = CannotWriteMessage(target_.name(), err != 0 ? err : EIO);
}

}  // namespace kxv::bdt
