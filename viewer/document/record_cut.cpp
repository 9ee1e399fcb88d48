/*
 * Converts between byte positions in a file of fixed-length records and positions in a stream with
 * one extra byte after each record. Dividing a stream position by length_ + 1 gives the record,
 * and the remainder gives the place within it. CheckRecordCut belongs before construction, because
 * the constructor narrows the stream size to 32 bits unchecked.
 */
#include "viewer/document/record_cut.h"

#include <fmt/format.h>

#include <algorithm>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

uint64_t StreamSize(uint32_t length, uint32_t file_size) {
  // Rounds up so that a short last record counts: 10 bytes in records of 4 make 3 records and a
  // stream of 13.
  const uint64_t records = (uint64_t{file_size} + length - 1) / length;
  return uint64_t{file_size} + records;
}

}  // namespace

void CheckRecordCut(uint32_t length, uint32_t file_size) {
  if (length == 0) throw Error("--record-length must be at least 1");
  if (StreamSize(length, file_size) > UINT32_MAX) {
    throw Error(fmt::format(
        "the file is too large to read in records of {} bytes: with a line end after each it "
        "would pass 4 GiB; give a longer --record-length",
        length));
  }
}

RecordCut::RecordCut(uint32_t length, uint32_t file_size, uint8_t line_end)
    : length_(std::max<uint32_t>(length, 1)),
      file_size_(file_size),
      line_end_(line_end),
      filter_size_(static_cast<uint32_t>(StreamSize(length_, file_size))) {}

uint32_t RecordCut::FileOffset(uint32_t pos) const {
  if (pos >= filter_size_) return file_size_;
  const uint32_t record = pos / (length_ + 1);
  const uint32_t within = pos % (length_ + 1);
  // The min keeps a line end from counting as a file byte: with length 4, positions 4 and 5 both
  // give byte 4.
  const uint64_t offset = uint64_t{record} * length_ + std::min(within, length_);
  return static_cast<uint32_t>(std::min<uint64_t>(offset, file_size_));
}

uint32_t RecordCut::FilterPosition(uint32_t offset) const {
  if (offset >= file_size_) return filter_size_;
  // Each full record before the offset adds one: with length 4, byte 5 stands at 1 * 5 + 1 = 6.
  return offset / length_ * (length_ + 1) + offset % length_;
}

uint32_t RecordCut::Read(uint32_t pos, uint32_t count, void* buffer, const FileReader& read) const {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t placed = 0;
  while (placed < count && pos < filter_size_) {
    const uint32_t record = pos / (length_ + 1);
    const uint32_t within = pos % (length_ + 1);
    const uint64_t record_start = uint64_t{record} * length_;
    const auto record_bytes =
        static_cast<uint32_t>(std::min<uint64_t>(length_, file_size_ - record_start));
    if (within >= record_bytes) {
      // The line end after the record.
      out[placed++] = line_end_;
      pos = (record + 1) * (length_ + 1);
      continue;
    }
    // Stops at the record's end, where the line end must go in.
    const uint32_t wanted = std::min(record_bytes - within, count - placed);
    const uint32_t got = read(static_cast<uint32_t>(record_start + within), wanted, out + placed);
    placed += got;
    pos += got;
    if (got < wanted) break;  // the file ended early or could not be read
  }
  return placed;
}

}  // namespace kxv::viewer
