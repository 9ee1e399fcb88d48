// UTF-8 and UTF-16 decoded by hand: the commonest inputs, and a plain loop
// is several times faster than a general converter with offsets.
#include "bdt/text/ascii_widen.h"
#include "bdt/text/decoders.h"
#include "bdt/text/utf8_common.h"
#include "bdt/text/utf8_windows.h"

namespace kxv::bdt {

namespace {

// Copies a run of ASCII bytes sixteen at a time while both sides have
// room, then byte by byte.
void CopyAsciiRun(DecodeCursor& c) {
  std::ptrdiff_t n = c.in_end - c.in;
  if (n > c.Room()) n = c.Room();
  const std::ptrdiff_t taken = WidenAscii(c.in, n, c.out, c.offsets, c.Offset(c.in));
  c.in += taken;
  c.out += taken;
  c.offsets += taken;
  const std::ptrdiff_t rest = n - taken;
  std::ptrdiff_t i = 0;
  while (i < rest && c.in[i] < 0x80) {
    c.out[i] = c.in[i];
    c.offsets[i] = c.Offset(c.in + i);
    ++i;
  }
  c.in += i;
  c.out += i;
  c.offsets += i;
}

// The sequence length a lead byte announces and the range its second byte
// must fall in; 0 for a byte that cannot begin a character. The narrowed
// ranges after E0, ED, F0 and F4 rule out overlong forms, surrogates and
// values above U+10FFFF at the second byte, so that an invalid sequence is
// replaced per maximal subpart, as in the Unicode standard's practice.
struct Lead {
  int length;
  uint8_t low;
  uint8_t high;
};

Lead LeadOf(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

void DecodeUtf8(DecodeCursor& c) {
  while (c.in < c.in_end && c.out < c.out_end) {
    if (*c.in < 0x80) {
      CopyAsciiRun(c);
      continue;
    }
    const uint8_t* const before = c.in;
    DecodeUtf8Windows(c);
    DecodeUtf8Common(c);
    if (c.in != before) continue;
    const uint8_t* const start = c.in;
    const Lead lead = LeadOf(*start);
    if (lead.length == 0) {
      c.Put(kReplacement, start);
      ++c.in;
      continue;
    }
    char32_t cp = *start & (0x3F >> (lead.length - 1));
    int taken = 1;
    for (; taken < lead.length; ++taken) {
      if (start + taken == c.in_end) return;  // a valid prefix: incomplete
      const uint8_t b = start[taken];
      const uint8_t low = taken == 1 ? lead.low : 0x80;
      const uint8_t high = taken == 1 ? lead.high : 0xBF;
      if (b < low || b > high) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (taken < lead.length) {
      c.Put(kReplacement, start);
      c.in = start + taken;
      continue;
    }
    if (cp >= 0x10000) {
      if (c.Room() < 2) return;
      cp -= 0x10000;
      c.Put(static_cast<char16_t>(0xD800 + (cp >> 10)), start);
      c.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), start);
    } else {
      c.Put(static_cast<char16_t>(cp), start);
    }
    c.in = start + lead.length;
  }
}

void DecodeUtf16(DecodeCursor& c, bool big_endian) {
  const auto unit_at = [big_endian](const uint8_t* p) {
    return static_cast<char16_t>(big_endian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  };
  while (c.in_end - c.in >= 2 && c.out < c.out_end) {
    const char16_t u = unit_at(c.in);
    if (u < 0xD800 || u > 0xDFFF) {
      c.Put(u, c.in);
      c.in += 2;
    } else if (u >= 0xDC00) {
      c.Put(kReplacement, c.in);
      c.in += 2;
    } else {
      if (c.in_end - c.in < 4) return;  // the low surrogate may follow
      const char16_t low = unit_at(c.in + 2);
      if (low < 0xDC00 || low > 0xDFFF) {
        c.Put(kReplacement, c.in);
        c.in += 2;
        continue;
      }
      if (c.Room() < 2) return;
      c.Put(u, c.in);
      c.Put(low, c.in);
      c.in += 4;
    }
  }
}

}  // namespace kxv::bdt
