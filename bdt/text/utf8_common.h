// The common characters of UTF-8 text, one to three bytes long and well
// formed, decoded without a branch that depends on the text: in text that
// mixes Latin, Cyrillic and CJK the length changes from one character to
// the next, and a decoder that branches on it mispredicts at nearly every
// character. Private to bdt/.
#pragma once

#include <cstdint>
#include <cstring>

#include "bdt/text/decoders.h"

namespace kxv::bdt {

namespace utf8_common {

// By lead byte: the length of a character this decoder takes (0: one it
// leaves to the general decoder: a four-byte lead, a continuation byte or
// a byte that never leads).
inline constexpr uint8_t LengthOf(uint8_t b) {
  return b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 0;
}

struct Tables {
  uint8_t length[256];
  // For lengths 0 to 3: the bits of the four bytes read that must hold the
  // continuation pattern, and that pattern. Length 0 can never match.
  uint32_t cont_mask[4];
  uint32_t cont_bits[4];
};

inline constexpr Tables kTables = [] {
  Tables t{};
  for (int b = 0; b < 256; ++b) t.length[b] = LengthOf(static_cast<uint8_t>(b));
  t.cont_mask[0] = 0;
  t.cont_bits[0] = 1;
  t.cont_mask[1] = 0;
  t.cont_bits[1] = 0;
  t.cont_mask[2] = 0xC000;
  t.cont_bits[2] = 0x8000;
  t.cont_mask[3] = 0xC0C000;
  t.cont_bits[3] = 0x808000;
  return t;
}();

}  // namespace utf8_common

// Decodes characters while four input bytes can be read and each fits,
// up to the first one it leaves to the general decoder (see above; also
// an overlong three-byte form and a surrogate) or to the start of a run of
// sixteen ASCII bytes. Every character taken gives one unit, with its offset.
inline void DecodeUtf8Common(DecodeCursor& c) {
  const auto& t = utf8_common::kTables;
  const uint8_t* in = c.in;
  char16_t* out = c.out;
  uint32_t* offsets = c.offsets;
  const uint8_t* const in_stop = c.in_end - 3;  // four bytes readable before it
  const char16_t* const out_end = c.out_end;
  const uint8_t* const origin = c.origin;
  while (in < in_stop && out < out_end) {
    uint32_t w;
    std::memcpy(&w, in, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap32(w);  // the first byte in the low bits
#endif
    const uint32_t b0 = w & 0xFF;
    const uint32_t len = t.length[b0];
    const uint32_t cp2 = ((b0 & 0x1F) << 6) | ((w >> 8) & 0x3F);
    const uint32_t cp3 = ((b0 & 0x0F) << 12) | (((w >> 8) & 0x3F) << 6) | ((w >> 16) & 0x3F);
    const uint32_t cp = len == 1 ? b0 : len == 2 ? cp2 : cp3;
    const bool cont_ok = (w & t.cont_mask[len]) == t.cont_bits[len];
    const bool three_ok = len != 3 || (cp >= 0x800 && (cp & 0xF800) != 0xD800);
    if (!(cont_ok & three_ok)) break;
    if ((w & 0x80808080u) == 0 && c.in_end - in >= 16) {
      // Sixteen ASCII bytes in a row: a run the caller widens in bulk.
      uint64_t rest[2];
      std::memcpy(rest, in, 16);
      if (((rest[0] | rest[1]) & 0x8080808080808080ull) == 0) break;
    }
    *out++ = static_cast<char16_t>(cp);
    *offsets++ = static_cast<uint32_t>(in - origin);
    in += len;
  }
  c.in = in;
  c.out = out;
  c.offsets = offsets;
}

}  // namespace kxv::bdt
