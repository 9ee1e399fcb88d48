// The reader: the file in blocks, translated to UTF-16, handed out one
// unit at a time with the byte position of the next unit in the printer
// state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "input/reader.h"

namespace kxv {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kCarriageReturn = 13;

// Reads the block at `pos` into raw; false when the read got no byte.
bool ReadFreshBlock(Reader& f, uint32_t pos) {
  SLog("\n ASCII ReadFromFilePos = %d, usLastBytesRead = %d ", pos,
       static_cast<uint32_t>(f.last_bytes_read));
  f.last_read_pos = pos;
  SLog("\n ASCII ulLastReadPos = %d ", f.last_read_pos);
  f.io->Seek(f.file_number, pos, 0);
  uint32_t count = f.io->Read(f.file_number, Reader::kBlockBytes, f.raw);
  // More than was asked is the host's error indication, not data.
  if (count > Reader::kBlockBytes) count = 0;
  f.last_bytes_read = static_cast<uint16_t>(count);
  SLog(" read = %d bytes \n", count);
  if (count == 0) {
    f.units_left = 0;
    return false;
  }
  f.raw_next = f.raw;
  f.raw_end = f.raw + count;
  return true;
}

// Translates the piece from raw_next to raw_end into decoded; the
// translation's answer.
uint16_t TranslatePiece(Reader& f, uint16_t code_page) {
  const uint8_t* const start = f.raw_next;
  char16_t* out = f.decoded;
  const uint16_t status =
      BDT_PTX_TranslateBytes(f.bdt, code_page, &out, f.decoded + Reader::kBlockBytes, &f.raw_next,
                             f.raw_end, f.offsets, 0);
  f.bytes_translated = static_cast<uint16_t>(f.raw_next - start);
  f.decoded_count = static_cast<uint16_t>(out - f.decoded);
  f.units_left = f.decoded_count;
  f.next_unit = f.decoded;
  if (f.raw_next == f.raw_end) f.raw_next = nullptr;
  return status;
}

// A piece that holds only the first bytes of a character (the translation
// worked but wrote nothing): the bytes behind it in the file are read into
// the block, until the character is whole or the file is seen to end. At
// the end the bytes can never make a character and are handed out as one
// U+FFFD, so that no byte of the file is lost.
void CompleteCutCharacter(Reader& f, uint16_t code_page, uint16_t status) {
  while (status == 0 && f.decoded_count == 0 && f.raw_next != nullptr) {
    uint8_t* const end = f.raw + (f.raw_end - f.raw);
    const auto room = static_cast<uint32_t>(f.raw + Reader::kBlockBytes - end);
    if (room == 0) return;
    const uint32_t pos = f.last_read_pos + static_cast<uint32_t>(f.raw_end - f.raw_next);
    SLog("\n ASCII ReadFromFilePos = %d, usLastBytesRead = %d ", pos,
         static_cast<uint32_t>(f.last_bytes_read));
    f.io->Seek(f.file_number, pos, 0);
    uint32_t count = f.io->Read(f.file_number, room, end);
    if (count > room) count = 0;
    SLog(" read = %d bytes \n", count);
    if (count == 0) {
      f.decoded[0] = kReplacement;
      f.offsets[0] = 0;
      f.decoded_count = f.units_left = 1;
      f.bytes_translated = static_cast<uint16_t>(f.raw_end - f.raw_next);
      f.next_unit = f.decoded;
      f.raw_next = nullptr;
      return;
    }
    f.raw_end += count;
    f.last_bytes_read = static_cast<uint16_t>(f.last_bytes_read + count);
    status = TranslatePiece(f, code_page);
  }
}

// A piece that ends in the first bytes of a character, behind units of
// its own: when the file ends there (a read of the bytes behind gets
// none), those bytes go out as one U+FFFD behind the units before them,
// in the same piece, so that a text that ends in it is compared in place
// and its position is its own. When the file goes on, the piece is
// translated again with the bytes behind it.
void EndCutCharacter(Reader& f, uint16_t code_page) {
  if (f.raw_next == nullptr || f.decoded_count == 0 || f.decoded_count >= Reader::kBlockBytes) {
    return;
  }
  uint8_t* const end = f.raw + (f.raw_end - f.raw);
  const auto room = static_cast<uint32_t>(f.raw + Reader::kBlockBytes - end);
  if (room == 0) return;  // a full block: the next one begins with it
  const uint8_t* const piece = f.raw_next - f.bytes_translated;
  const uint32_t pos = f.last_read_pos + static_cast<uint32_t>(f.raw_end - piece);
  SLog("\n ASCII ReadFromFilePos = %d, usLastBytesRead = %d ", pos,
       static_cast<uint32_t>(f.last_bytes_read));
  f.io->Seek(f.file_number, pos, 0);
  uint32_t count = f.io->Read(f.file_number, room, end);
  if (count > room) count = 0;
  SLog(" read = %d bytes \n", count);
  if (count == 0) {
    f.offsets[f.decoded_count] = static_cast<uint32_t>(f.raw_next - piece);
    f.decoded[f.decoded_count] = kReplacement;
    ++f.decoded_count;
    f.units_left = f.decoded_count;
    f.bytes_translated = static_cast<uint16_t>(f.raw_end - piece);
    f.raw_next = nullptr;
    return;
  }
  f.raw_end += count;
  f.last_bytes_read = static_cast<uint16_t>(f.last_bytes_read + count);
  f.raw_next = piece;
  TranslatePiece(f, code_page);
}

}  // namespace

uint16_t Reader::GetNextCharSlow(uint16_t n) {
  if (n == 0) return 0;
  if (units_left < n) ReadBlock(state.position, 0);
  if (units_left < n) {
    current = 0;
    units_left = 0;
    return 1;
  }
  current = *next_unit;
  current_at = next_unit;
  units_left = static_cast<uint16_t>(units_left - n);
  state.position = PosOfUnit(static_cast<uint32_t>(decoded_count - units_left));
  next_unit += n;
  return 0;
}

void Reader::ReadBlock(uint32_t read_from_file_pos, uint16_t code_page) {
  // Without its buffers (OpenFile failed or never ran) the reader has
  // nothing to read into and stands at the end of the file.
  if (raw == nullptr || decoded == nullptr || offsets == nullptr) {
    units_left = 0;
    return;
  }
  if (raw_next == nullptr) {
    if (!ReadFreshBlock(*this, read_from_file_pos)) return;
    CompleteCutCharacter(*this, code_page, TranslatePiece(*this, code_page));
    EndCutCharacter(*this, code_page);
    return;
  }
  last_read_pos += bytes_translated;
  TranslatePiece(*this, code_page);
  EndCutCharacter(*this, code_page);
  // A rest that yields nothing is a character cut by the end of the bytes
  // read. The file may go on behind them, so the character is read whole
  // from a block that begins with it. Done once, so that no call can spin.
  if (decoded_count == 0) {
    raw_next = nullptr;
    if (!ReadFreshBlock(*this, last_read_pos + bytes_translated)) return;
    CompleteCutCharacter(*this, code_page, TranslatePiece(*this, code_page));
  }
}

const uint8_t* Reader::RawInHand(uint32_t pos, uint32_t* available) const {
  if (raw == nullptr || raw_end == nullptr || last_bytes_read == 0 || decoded_count == 0) {
    return nullptr;
  }
  // The piece translated last began `bytes_translated` bytes before where
  // the translation stopped, at file position last_read_pos.
  const uint8_t* const piece = (raw_next != nullptr ? raw_next : raw_end) - bytes_translated;
  if (piece < raw || piece > raw_end) return nullptr;
  const int64_t block_pos = int64_t{last_read_pos} - (piece - raw);
  const int64_t block_end = block_pos + (raw_end - raw);
  if (pos < block_pos || pos >= block_end) return nullptr;
  *available = static_cast<uint32_t>(block_end - pos);
  return raw + (pos - block_pos);
}

bool Reader::ResumeAt(uint32_t pos) {
  for (uint32_t i = decoded_count - units_left; i < decoded_count; ++i) {
    const uint32_t at = last_read_pos + offsets[i];
    if (at > pos) return false;
    if (at == pos) {
      next_unit = decoded + i;
      units_left = static_cast<uint16_t>(decoded_count - i);
      state.position = pos;
      return true;
    }
  }
  return false;
}

uint32_t Reader::ReadRaw(uint32_t count, uint8_t* out) {
  if (count == 0) return 0;
  const uint32_t pos = state.position;
  // Bytes that the block in hand holds are taken from it, and the units
  // decoded after them go on as they are when one begins right there.
  uint32_t available = 0;
  if (const uint8_t* at = RawInHand(pos, &available); at != nullptr && available >= count) {
    std::memcpy(out, at, count);
    if (!ResumeAt(pos + count)) RestartAt(pos + count);
    return count;
  }
  io->Seek(file_number, pos, 0);
  uint32_t got = io->Read(file_number, count, out);
  if (got > count) got = 0;  // the host's error indication, not data
  // The units in hand no longer follow on: the next fetch reads afresh
  // after what was taken here.
  RestartAt(pos + got);
  return got;
}

uint32_t Reader::SkipRaw(uint32_t count) {
  if (raw == nullptr || count == 0) return 0;
  uint32_t skipped = 0;
  uint32_t available = 0;
  if (RawInHand(state.position, &available) != nullptr) {
    const uint32_t pos = state.position;
    if (available >= count) {
      if (!ResumeAt(pos + count)) RestartAt(pos + count);
      return count;
    }
    skipped = available;
    RestartAt(pos + available);
  }
  // The rest through the raw block, which the next fetch reads afresh
  // anyway.
  while (skipped < count) {
    const uint32_t want = std::min(count - skipped, kBlockBytes);
    io->Seek(file_number, state.position, 0);
    uint32_t got = io->Read(file_number, want, raw);
    if (got > want) got = 0;
    RestartAt(state.position + got);
    skipped += got;
    if (got < want) break;
  }
  return skipped;
}

void Reader::RestartAt(uint32_t pos) {
  state.position = pos;
  last_read_pos = pos;
  last_bytes_read = 0;
  raw_next = nullptr;
  units_left = 0;
}

bool Reader::OnlyBlankLinesLeft() {
  // OnLF ends a page at this line feed.
  const int32_t lines = std::max(state.lines_per_page, 1);
  int32_t feeds = 0;
  // Whether the rest is still blank after `unit`.
  const auto blank = [&feeds, lines](char16_t unit) {
    if (unit == kxv::kLineFeed) return ++feeds < lines;
    return unit == kCarriageReturn;
  };
  for (const char16_t* p = next_unit; p != next_unit + units_left; ++p) {
    if (!blank(*p)) return false;
  }
  // The units in hand are all blank: the answer lies in the blocks behind
  // them. The next block read begins at `start`, so that what is read
  // while it lasts can be given back without reading it again.
  const uint32_t start = state.position;
  if (units_left > 0) RestartAt(start);
  feeds = 0;
  uint32_t taken = 0;
  for (;;) {
    if (GetNextChar(1) != 0) return true;
    ++taken;
    if (!blank(current)) break;
  }
  if (next_unit - decoded == static_cast<std::ptrdiff_t>(taken)) {
    next_unit = decoded;
    units_left = static_cast<uint16_t>(units_left + taken);
    state.position = start;
  } else {
    RestartAt(start);
  }
  return false;
}

uint32_t Reader::UnitPos(uint32_t ahead) const {
  return PosOfUnit(static_cast<uint32_t>(decoded_count - 1 - units_left) + ahead);
}

bool Reader::LookAhead() {
  const uint32_t fpos = state.position;
  const bool delivered = GetNextChar(1) == 0;
  state.position = fpos;
  if (delivered) {
    // Exact also after a refill: the fresh block was read at the peeked
    // character's position, so it stands first in the buffer.
    --next_unit;
    ++units_left;
  }
  return delivered;
}

}  // namespace kxv
