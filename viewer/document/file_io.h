// The document as the filter reads it: a regular file behind the host's
// file functions (FltIo), read with pread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/code_pages.h"
#include "host/fltio.h"
#include "viewer/document/record_cut.h"

namespace kxv::viewer {

// The unit in which a carriage return stands in a file: a byte of its own
// in every offered code page but UTF-16, where it is the unit 0x000D.
// In EBCDIC the line feed is another byte (0x25, and its NL 0x15).
enum class CrUnit { kByte, kUtf16Le, kUtf16Be, kEbcdic };
// "none", "utf-8", "utf-16le", "utf-16be": the mark (host/code_pages.h) by
// the code page it sets.
const char* ByteOrderMarkName(const ByteOrderMark& bom);

constexpr uint8_t kEbcdicLineFeed = 0x25;
constexpr uint8_t kEbcdicNewLine = 0x15;

class InputFile {
 public:
  // Opens `path` for reading. Throws Error for a missing, unreadable or
  // non-regular file (directory, FIFO, device) and for one of 4 GiB or
  // more, whose positions do not fit the filter's 32 bits.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }
  // The size when the file was opened; reads never go past it.
  uint32_t size() const { return size_; }
  uint64_t device() const { return device_; }
  uint64_t inode() const { return inode_; }
  ByteOrderMark bom() const { return bom_; }

  // The file number and the table to give to the filter.
  uint16_t file_number() const { return number_; }
  FltIo* io() { return &io_; }

  // Reads up to `count` bytes at `position` for the host's own use,
  // retrying interrupted and short reads; answers the count read.
  uint32_t ReadAt(uint32_t position, uint32_t count, void* buffer);

  // The bytes as the filter reads them: with CR line ends on, every CR not
  // followed by LF is handed over as LF, so that positions stay as they are;
  // cut into records, with a line end after each record (record_cut.h).
  uint32_t ReadAsFilter(uint32_t position, uint32_t count, void* buffer);

  // Records of fixed length: the filter reads the file with a line end
  // after each, and its positions are the stream's (FileOffset maps them
  // back). CR line ends are not looked for then.
  void set_record_cut(const RecordCut& cut) { cut_ = cut; }
  const std::optional<RecordCut>& record_cut() const { return cut_; }
  // The size of what the filter reads: size() unless cut into records.
  uint32_t filter_size() const { return cut_ ? cut_->filter_size() : size_; }
  // Reads at the filter's position `position` for the host's own use: as
  // ReadAt, but in the stream of records when the file is cut into them.
  uint32_t ReadStream(uint32_t position, uint32_t count, void* buffer) {
    return cut_ ? ReadAsFilter(position, count, buffer) : ReadAt(position, count, buffer);
  }
  // The file's byte at the filter's position `pos`.
  uint32_t FileOffset(uint32_t pos) const { return cut_ ? cut_->FileOffset(pos) : pos; }

  // Whether CR alone ends lines, as the line-end setting decided for this
  // file (see viewer/line_ends.h); until it is set, no.
  bool cr_line_ends() const { return cr_line_ends_; }
  bool line_ends_decided() const { return line_ends_decided_; }
  void set_cr_line_ends(bool on, CrUnit unit) {
    cr_line_ends_ = on;
    cr_unit_ = unit;
    line_ends_decided_ = true;
  }
  CrUnit cr_unit() const { return cr_unit_; }

  // Whether column 1 of every line is an ASA carriage control, as the
  // carriage-control setting decided for this file (see
  // viewer/carriage_control.h); until it is set, no.
  bool asa_carriage_control() const { return asa_carriage_control_; }
  bool carriage_control_decided() const { return carriage_control_decided_; }
  void set_asa_carriage_control(bool on) {
    asa_carriage_control_ = on;
    carriage_control_decided_ = true;
  }

  // Called after every Read of the filter with the bytes it placed.
  using ReadObserver = std::function<void(uint32_t bytes)>;
  void set_read_observer(ReadObserver observer) { observer_ = std::move(observer); }

  // Where the filter's next read begins.
  uint32_t filter_position() const { return position_; }

  // While `gate` answers false, the filter's reads find the end of the
  // file: a walk that cannot succeed is ended there, rather than read to
  // the real end. Empty: every read goes through.
  using ReadGate = std::function<bool()>;
  void set_read_gate(ReadGate gate) { gate_ = std::move(gate); }

  // While on, the filter positions of the form feed bytes (0x0C) that the
  // filter's reads hand over are kept, as far as the reads go on without a
  // gap from the first one at position 0 (and up to a million of them), so
  // that the end of every page can be told after the scan without reading
  // the file again.
  void KeepFormFeeds(bool on) { keep_form_feeds_ = on; }
  // Whether the byte at filter position `pos` is a form feed, where the
  // kept reads have shown it; nothing where they have not.
  std::optional<bool> FormFeedAt(uint32_t pos) const;

  // Throws Error when a read since the opening failed or found the file
  // shorter than it was: the filter has then seen a false end of file.
  void ThrowIfFailed() const;

  // Throws Error as ThrowIfFailed, and also when the file is now shorter
  // than at the opening: an answer drawn from reads that all succeeded
  // may no longer hold for what the file has become.
  void ThrowIfShrunk();

 private:
  static uint32_t Read(uint16_t file, uint32_t count, void* buffer);
  static int32_t Seek(uint16_t file, uint32_t position, int32_t origin);
  uint32_t ReadForFilter(uint32_t count, void* buffer);

  std::string path_;
  int fd_ = -1;
  uint32_t size_ = 0;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
  ByteOrderMark bom_{0, 0};
  uint16_t number_ = 0;
  uint32_t position_ = 0;
  FltIo io_{};
  ReadObserver observer_;
  ReadGate gate_;
  bool cr_line_ends_ = false;
  bool line_ends_decided_ = false;
  CrUnit cr_unit_ = CrUnit::kByte;
  bool asa_carriage_control_ = false;
  bool carriage_control_decided_ = false;
  void NoteFormFeeds(uint32_t start, const uint8_t* bytes, uint32_t n);

  // Keeps the first read failure only; reads may come from two threads
  // (the filter's and a byte search of the same file).
  void NoteFailure(std::string text);
  mutable std::mutex failure_lock_;
  std::string failure_;  // the first read failure, for ThrowIfFailed
  bool keep_form_feeds_ = false;
  std::vector<uint32_t> form_feeds_;  // ascending
  uint32_t form_feeds_known_ = 0;     // every byte before it was looked at
  std::optional<RecordCut> cut_;
};

// Hands the filter's reads to `observer` while it lives.
class ObservedReads {
 public:
  ObservedReads(InputFile& file, InputFile::ReadObserver observer) : file_(file) {
    file_.set_read_observer(std::move(observer));
  }
  ~ObservedReads() { file_.set_read_observer({}); }
  ObservedReads(const ObservedReads&) = delete;
  ObservedReads& operator=(const ObservedReads&) = delete;

 private:
  InputFile& file_;
};

}  // namespace kxv::viewer
