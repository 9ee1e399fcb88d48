// The decoders behind TranslateBytes, one per code page family. Each one
// honours the translation's contract (host/kxvbdt.h) on its own: it starts
// at a character boundary, keeps no state, stops before out_end, leaves an
// incomplete last character and a character that does not fit unconsumed.
// Private to bdt/.
#pragma once

#include <cstdint>

#include "bdt/text/code_page_table.h"

namespace kxv::bdt {

// A translation in progress. `out` and `offsets` move together: the unit
// written at out[i] has its offset in offsets[i].
struct DecodeCursor {
  const uint8_t* in;
  const uint8_t* in_end;
  char16_t* out;
  const char16_t* out_end;
  uint32_t* offsets;
  const uint8_t* origin;  // the input cursor at the call; offsets count from it

  uint32_t Offset(const uint8_t* p) const { return static_cast<uint32_t>(p - origin); }
  // Writes one unit whose character begins at `from`.
  void Put(char16_t unit, const uint8_t* from) {
    *out++ = unit;
    *offsets++ = Offset(from);
  }
  std::ptrdiff_t Room() const { return out_end - out; }
};

inline constexpr char16_t kReplacement = 0xFFFD;

// True for the bytes that stay control codes in every byte code page.
inline bool IsControlByte(uint8_t b) { return b < 0x20 || b == 0x7F; }

void DecodeUtf8(DecodeCursor& c);
void DecodeUtf16(DecodeCursor& c, bool big_endian);

// The 256 units of a single-byte code page, built once on first use; null
// when its converter cannot be had.
const char16_t* SingleByteTable(const CodePageInfo& info);
void DecodeSingleByte(DecodeCursor& c, const char16_t* table);

// False when the code page's converter cannot be had (nothing is decoded).
bool MultiByteAvailable(const CodePageInfo& info);
bool DecodeMultiByte(DecodeCursor& c, const CodePageInfo& info);

}  // namespace kxv::bdt
