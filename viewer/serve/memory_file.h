// A file without a name that an output is written into through its
// descriptor and the server reads back: a PDF of many pages, in an
// unlinked file of the temporary folder rather than in memory.
#pragma once

#include <cstdint>
#include <string>

namespace kxv::viewer::serve {

class MemoryFile {
 public:
  // Throws Error when the file cannot be made.
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // The descriptor to write the file through; it stays this object's.
  int fd() const { return fd_; }
  // A name for the file in messages (it opens the file again, for as long
  // as the object lives).
  const std::string& path() const { return path_; }
  uint64_t size() const;
  // Up to `count` bytes at `offset`; fewer at the end.
  std::string Read(uint64_t offset, std::size_t count) const;
  // The whole content.
  std::string ReadAll() const { return Read(0, static_cast<std::size_t>(size())); }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace kxv::viewer::serve
