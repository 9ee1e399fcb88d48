// The reader: the file in blocks through the host's file functions,
// translated to UTF-16, handed out one unit at a time with the byte
// position of the next unit in the printer state. The lowest layer of the
// filter: it knows the file and the printer state, nothing of pages,
// drawing or search.
#pragma once

#include <cstdint>

#include "host/fltio.h"
#include "host/handles.h"
#include "host/printer_state.h"

namespace kxv {

class Reader {
 public:
  static constexpr uint32_t kBlockBytes = 16384;  // one read of the file

  // Reads file `file` through `io`, translating through `bdt`; takes no
  // buffer yet. The printer state starts at the printer's defaults.
  Reader(uint16_t file, HBdt bdt, FltIo* io) : file_number(file), bdt(bdt), io(io) {}
  ~Reader() { ReleaseBuffers(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Takes the three buffers (those already held stay), finds the encoding
  // from a byte-order mark, reads the first block and sets the state that
  // every file starts with. False when a buffer could not be had; those
  // that were had stay until ReleaseBuffers.
  bool Open();
  // Gives the buffers back; the reader then stands at the end of the file.
  void ReleaseBuffers();

  // Makes the next unit the current character and advances by n units;
  // 0 delivered, 1 end of file. Bytes that end the file inside a
  // character are one U+FFFD.
  uint16_t GetNextChar(uint16_t n) {
    // One unit in hand, as for almost every call, is taken here; the
    // rest, and every refill, in GetNextCharSlow.
    if (n != 1 || units_left == 0) return GetNextCharSlow(n);
    current = *next_unit;
    current_at = next_unit;
    --units_left;
    state.position = PosOfUnit(static_cast<uint32_t>(decoded_count - units_left));
    ++next_unit;
    return 0;
  }
  uint16_t GetNextCharSlow(uint16_t n);
  void ReadBlock(uint32_t read_from_file_pos, uint16_t code_page);
  // The byte position of decoded unit `index` of the block in hand: where
  // its character begins, or the end of the bytes translated for an index
  // at or past the last unit. The position after a fetch is that of the
  // next unit.
  uint32_t PosOfUnit(uint32_t index) const {
    return index < decoded_count ? last_read_pos + offsets[index]
                                 : last_read_pos + bytes_translated;
  }
  // The byte position of the unit `ahead` units after the current one, in
  // the decoded units in hand (their end when none is left there).
  uint32_t UnitPos(uint32_t ahead) const;
  // Puts the reader in the empty state at byte position `pos`.
  void RestartAt(uint32_t pos);
  // Reads up to `count` bytes of the file as they stand, from the position
  // of the next unit on, into `out`, and goes on after them; answers the
  // count read, fewer at the end of the file.
  uint32_t ReadRaw(uint32_t count, uint8_t* out);
  // Passes over up to `count` bytes the same way; answers how many.
  uint32_t SkipRaw(uint32_t count);
  // Where the raw block in hand holds the byte at file position `pos`,
  // with the bytes from there to its end in *available; null when it
  // does not hold it.
  const uint8_t* RawInHand(uint32_t pos, uint32_t* available) const;
  // Makes the decoded unit in hand that begins at byte `pos` the next one
  // to fetch; false, changing nothing, when none does.
  bool ResumeAt(uint32_t pos);
  // Shows the next character without consuming it; false at end of file.
  bool LookAhead();
  // Whether nothing but line ends (LF, CR), too few line feeds to fill a
  // page, is left from the reader's position to the end of the file: a
  // page begun there would hold nothing and end with the file. True leaves
  // the reader at the end of the file; false leaves the next unit to fetch
  // where it was.
  bool OnlyBlankLinesLeft();

  uint16_t file_number;                   // the host's file number; 0: no file
  HBdt const bdt;                         // translates the bytes
  FltIo* const io;                        // the host's file functions
  char16_t current = 0;                   // the current character, one unit
  const char16_t* current_at = nullptr;   // where it stands in `decoded`
  uint8_t* raw = nullptr;                 // the raw block last read (kBlockBytes)
  char16_t* decoded = nullptr;            // the decoded text (kBlockBytes units)
  const uint8_t* raw_next = nullptr;      // first raw byte not yet translated
  const uint8_t* raw_end = nullptr;       // end of the valid raw bytes
  uint32_t* offsets = nullptr;            // byte offset of each decoded unit
  uint16_t bytes_translated = 0;          // raw bytes consumed by the last translation
  uint32_t last_read_pos = 0;             // file position the offsets count from
  uint16_t last_bytes_read = 0;           // bytes of the last block read
  const char16_t* next_unit = nullptr;    // the next decoded unit to fetch
  uint16_t units_left = 0;                // decoded units not yet fetched
  uint16_t decoded_count = 0;             // units of the last translation
  uint16_t bom_length = 0;                // the byte-order mark: 0, 2 or 3 bytes
  PrinterState state = kPrinterDefaults;  // the live printer state
};

}  // namespace kxv
