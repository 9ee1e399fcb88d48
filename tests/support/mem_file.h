// An in-memory file behind the host's file functions, for the tests.
// Each MemFile takes a file number of its own; its FltIo table reads the
// bytes with the usual Seek-then-Read protocol and counts the calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/fltio.h"

namespace kxv::test {

class MemFile {
 public:
  explicit MemFile(std::string bytes);
  ~MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  uint16_t file_number() const { return number_; }
  FltIo* io() { return &io_; }
  std::string& bytes() { return bytes_; }

  // Replaces what a Read answers: given the position, the count asked and
  // the count the file would give, answers the count to report. The bytes
  // placed are the honest ones (at most the count asked).
  using ReadOverride = std::function<uint32_t(uint32_t pos, uint32_t asked, uint32_t honest)>;
  void set_read_override(ReadOverride f) { override_ = std::move(f); }

  struct Call {
    char kind;  // 'S' seek, 'R' read
    uint16_t file;
    uint32_t value;   // the position of a seek, the count asked of a read
    uint32_t answer;  // the count a read answered
  };
  const std::vector<Call>& calls() const { return calls_; }
  void clear_calls() { calls_.clear(); }

 private:
  static uint32_t Read(uint16_t file, uint32_t count, void* buffer);
  static int32_t Seek(uint16_t file, uint32_t position, int32_t origin);

  uint16_t number_;
  std::string bytes_;
  uint32_t pos_ = 0;
  FltIo io_{};
  ReadOverride override_;
  std::vector<Call> calls_;
};

}  // namespace kxv::test
