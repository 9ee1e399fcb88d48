// A file without a name that the output sinks write by path and the
// server reads back: pages live in memory (memfd), a PDF of many pages in
// an unlinked file of the temporary folder.
#pragma once

#include <cstdint>
#include <string>

namespace kxv::viewer::serve {

class MemoryFile {
 public:
  enum class Backing { kMemory, kTemporaryFolder };
  // Throws Error when the file cannot be made.
  explicit MemoryFile(Backing backing = Backing::kMemory);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // A path that opens this file again, for as long as the object lives;
  // opening it for writing with truncation starts it anew.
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
