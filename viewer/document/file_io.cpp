#include "viewer/document/file_io.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "host/code_pages.h"
#include "viewer/common/error.h"
#include "viewer/common/path_target.h"

namespace kxv::viewer {

namespace {

// The file functions carry only a file number, so the open files are found
// through this table; number n is slot n - 1. Files are opened and read
// on several threads at once (one per thread of a render), so a slot is
// claimed by exchange.
std::array<std::atomic<InputFile*>, 256> g_files{};

}  // namespace

const char* ByteOrderMarkName(const ByteOrderMark& bom) {
  switch (bom.code_page) {
    case kCodePageUtf8:
      return "utf-8";
    case kCodePageUtf16Le:
      return "utf-16le";
    case kCodePageUtf16Be:
      return "utf-16be";
    default:
      return "none";
  }
}

InputFile::InputFile(const std::string& path) : path_(path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the
  // check below refuses it anyway.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    const int err = errno;
    if (err == ENOENT) {
      throw Error(fmt::format("cannot open '{}': no such file; check the name", path));
    }
    if (err == EACCES) {
      throw Error(
          fmt::format("cannot open '{}': permission denied; check that you may read it", path));
    }
    throw Error(fmt::format("cannot open '{}': {}", path, std::strerror(err)));
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    ::close(fd_);
    throw Error(fmt::format("cannot examine '{}': {}", path, std::strerror(err)));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw Error(
        fmt::format("'{}' is {}; kxview reads regular files only (save the data to a file first)",
                    path, KindOfFile(st.st_mode)));
  }
  if (static_cast<uint64_t>(st.st_size) >= (uint64_t{1} << 32)) {
    ::close(fd_);
    throw Error(
        fmt::format("'{}' is {:.1f} GiB; kxview reads files under 4 GiB only, because the "
                    "filter counts byte positions in 32 bits (split the file first)",
                    path, static_cast<double>(st.st_size) / (1024.0 * 1024.0 * 1024.0)));
  }
  size_ = static_cast<uint32_t>(st.st_size);
  device_ = st.st_dev;
  inode_ = st.st_ino;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);

  std::size_t slot = 0;
  for (; slot < g_files.size(); ++slot) {
    InputFile* free_slot = nullptr;
    if (g_files[slot].compare_exchange_strong(free_slot, this)) break;
  }
  if (slot == g_files.size()) {
    ::close(fd_);
    throw Error("too many files open at once");
  }
  number_ = static_cast<uint16_t>(slot + 1);
  io_.Read = &InputFile::Read;
  io_.Seek = &InputFile::Seek;

  uint8_t head[kxv::kLongestBom] = {};
  bom_ = FindByteOrderMark(head, ReadAt(0, sizeof head, head));
  if (!failure_.empty()) {
    g_files[slot] = nullptr;
    ::close(fd_);
    throw Error(failure_);
  }
}

InputFile::~InputFile() {
  g_files[number_ - 1] = nullptr;
  ::close(fd_);
}

namespace {

std::string ShrankMessage(const std::string& path, uint32_t size, uint64_t end) {
  return fmt::format(
      "'{}' shrank while it was read (it had {} bytes, now it ends at byte {}); "
      "run kxview again once nothing writes to it",
      path, size, end);
}

}  // namespace

uint32_t InputFile::ReadAt(uint32_t position, uint32_t count, void* buffer) {
  if (position >= size_) return 0;
  // Never past the size seen at the opening: a file that grows meanwhile
  // must not give the scan and the drawing different documents.
  const uint32_t wanted = std::min<uint32_t>(count, size_ - position);
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < wanted) {
    const ssize_t n = ::pread(fd_, out + done, wanted - done, static_cast<off_t>(position) + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      NoteFailure(fmt::format("cannot read '{}': {}", path_, std::strerror(errno)));
      break;
    }
    if (n == 0) {
      NoteFailure(ShrankMessage(path_, size_, position + done));
      break;
    }
    done += static_cast<uint32_t>(n);
  }
  return done;
}

void InputFile::NoteFailure(std::string text) {
  const std::lock_guard<std::mutex> hold(failure_lock_);
  if (failure_.empty()) failure_ = std::move(text);
}

void InputFile::ThrowIfFailed() const {
  std::string failure;
  {
    const std::lock_guard<std::mutex> hold(failure_lock_);
    failure = failure_;
  }
  if (!failure.empty()) throw Error(failure);
}

void InputFile::ThrowIfShrunk() {
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) < size_) {
    NoteFailure(ShrankMessage(path_, size_, static_cast<uint64_t>(st.st_size)));
  }
  ThrowIfFailed();
}

uint32_t InputFile::ReadAsFilter(uint32_t position, uint32_t count, void* buffer) {
  if (cut_) {
    return cut_->Read(position, count, buffer,
                      [this](uint32_t at, uint32_t n, void* into) { return ReadAt(at, n, into); });
  }
  const uint32_t n = ReadAt(position, count, buffer);
  if (!cr_line_ends_ || n == 0) return n;
  auto* b = static_cast<uint8_t*>(buffer);
  if (cr_unit_ == CrUnit::kByte || cr_unit_ == CrUnit::kEbcdic) {
    const bool ebcdic = cr_unit_ == CrUnit::kEbcdic;
    const uint8_t line_feed = ebcdic ? kEbcdicLineFeed : '\n';
    for (uint32_t i = 0; i < n; ++i) {
      if (b[i] != '\r') continue;
      uint8_t next = 0;
      if (i + 1 < n) {
        next = b[i + 1];
      } else if (ReadAt(position + n, 1, &next) != 1) {
        next = 0;  // the end of the file
      }
      if (next != line_feed && !(ebcdic && next == kEbcdicNewLine)) b[i] = line_feed;
    }
    return n;
  }
  // UTF-16: the units stand at even positions of the file.
  const bool big = cr_unit_ == CrUnit::kUtf16Be;
  const auto unit_at = [&](const uint8_t* p) {
    return static_cast<uint16_t>(big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
  };
  for (uint32_t i = position % 2; i + 1 < n; i += 2) {
    if (unit_at(b + i) != 0x000D) continue;
    uint8_t after[2] = {0, 0};
    if (i + 3 < n) {
      after[0] = b[i + 2];
      after[1] = b[i + 3];
    } else {
      // What of the next unit the buffer holds, then the rest from the file.
      const uint32_t have = n - (i + 2);
      for (uint32_t k = 0; k < have; ++k) after[k] = b[i + 2 + k];
      if (ReadAt(position + n, 2 - have, after + have) != 2 - have) after[0] = after[1] = 0;
    }
    if (unit_at(after) != 0x000A) {
      b[i + (big ? 1 : 0)] = '\n';
      b[i + (big ? 0 : 1)] = 0;
    }
  }
  return n;
}

uint32_t InputFile::ReadForFilter(uint32_t count, void* buffer) {
  bool open_gate = true;
  try {
    open_gate = !gate_ || gate_();
  } catch (...) {
  }
  if (!open_gate) return 0;
  const uint32_t n = ReadAsFilter(position_, count, buffer);
  if (keep_form_feeds_) NoteFormFeeds(position_, static_cast<const uint8_t*>(buffer), n);
  position_ += n;
  // Nothing may unwind through the filter's frames.
  try {
    if (observer_) observer_(n);
  } catch (...) {
  }
  return n;
}

void InputFile::NoteFormFeeds(uint32_t start, const uint8_t* bytes, uint32_t n) {
  // Only what goes on from the bytes already looked at: a read elsewhere
  // (a page drawn again, a skip ahead) adds nothing.
  if (start > form_feeds_known_ || start + n <= form_feeds_known_) return;
  constexpr std::size_t kMostKept = 1u << 20;
  const uint8_t* p = bytes + (form_feeds_known_ - start);
  const uint8_t* const end = bytes + n;
  // Nothing may unwind through the filter's frames: without memory the
  // rest is told by reading, as before.
  try {
    while (p != end) {
      const void* ff = std::memchr(p, 0x0C, static_cast<std::size_t>(end - p));
      if (ff == nullptr) {
        p = end;
        break;
      }
      if (form_feeds_.size() == kMostKept) break;
      form_feeds_.push_back(start + static_cast<uint32_t>(static_cast<const uint8_t*>(ff) - bytes));
      p = static_cast<const uint8_t*>(ff) + 1;
    }
  } catch (...) {
  }
  form_feeds_known_ = start + static_cast<uint32_t>(p - bytes);
  if (p != end) keep_form_feeds_ = false;
}

std::optional<bool> InputFile::FormFeedAt(uint32_t pos) const {
  if (pos >= form_feeds_known_) return std::nullopt;
  return std::binary_search(form_feeds_.begin(), form_feeds_.end(), pos);
}

uint32_t InputFile::Read(uint16_t file, uint32_t count, void* buffer) {
  InputFile* f = file == 0 || file > g_files.size() ? nullptr : g_files[file - 1].load();
  return f == nullptr ? 0 : f->ReadForFilter(count, buffer);
}

int32_t InputFile::Seek(uint16_t file, uint32_t position, int32_t /*origin*/) {
  InputFile* f = file == 0 || file > g_files.size() ? nullptr : g_files[file - 1].load();
  if (f == nullptr) return -1;
  f->position_ = position;
  return 0;
}

}  // namespace kxv::viewer
