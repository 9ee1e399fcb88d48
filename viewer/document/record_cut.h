// Files of fixed-length records without line ends, as they come off a
// mainframe in binary: the filter reads them with a line end after every
// record, and every position it reports maps back to the file's own byte.
//
// The filter's stream is the file with one line-end byte inserted after
// each record (the last one too, however short): record r's bytes stand at
// r * (length + 1) and on, its line end right after them. What works on
// records (the line ends here, a carriage-control column) takes them from
// RecordOf and FileOffset.
#pragma once

#include <cstdint>
#include <functional>

namespace kxv::viewer {

class RecordCut {
 public:
  // Records of `length` bytes (at least 1) of a file of `file_size`
  // bytes; `line_end` is the line feed of the file's code page.
  RecordCut(uint32_t length, uint32_t file_size, uint8_t line_end);

  uint32_t length() const { return length_; }
  uint8_t line_end() const { return line_end_; }
  // The size of the stream the filter reads.
  uint32_t filter_size() const { return filter_size_; }
  // The record that filter position `pos` lies in (its line end too).
  uint32_t RecordOf(uint32_t pos) const { return pos / (length_ + 1); }
  // The byte of the file at filter position `pos`; the line end after a
  // record, and the end of the stream, map to the byte that follows.
  uint32_t FileOffset(uint32_t pos) const;
  // The filter position of the file's byte `offset`.
  uint32_t FilterPosition(uint32_t offset) const;

  // Fills `buffer` with up to `count` bytes of the stream at `pos`,
  // reading the file's bytes through `read` (position, count, buffer;
  // answers the count read). Answers the count placed.
  using FileReader = std::function<uint32_t(uint32_t, uint32_t, void*)>;
  uint32_t Read(uint32_t pos, uint32_t count, void* buffer, const FileReader& read) const;

 private:
  uint32_t length_;
  uint32_t file_size_;
  uint8_t line_end_;
  uint32_t filter_size_;
};

// Throws Error when a stream of records of `length` of a file of
// `file_size` bytes would reach 4 GiB, past the filter's positions.
void CheckRecordCut(uint32_t length, uint32_t file_size);

}  // namespace kxv::viewer
