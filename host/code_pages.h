// The code pages that a byte-order mark announces, and the mark itself:
// the filter reads the mark to choose its code page, and a host reads it
// to know what the filter will choose.
#pragma once

#include <cstdint>

namespace kxv {

inline constexpr uint16_t kCodePageUtf16Be = 1200;
inline constexpr uint16_t kCodePageUtf16Le = 1202;
inline constexpr uint16_t kCodePageUtf8 = 1208;

// Whether `code_page` is one that a byte-order mark sets.
constexpr bool IsBomCodePage(uint16_t code_page) {
  return code_page == kCodePageUtf16Be || code_page == kCodePageUtf16Le ||
         code_page == kCodePageUtf8;
}

// The longest byte-order mark, in bytes: all a look at the file's start
// needs.
inline constexpr uint32_t kLongestBom = 3;

struct ByteOrderMark {
  uint16_t code_page;  // 0: the bytes begin with no mark
  uint16_t length;     // bytes of the mark
};

// The mark the `n` bytes at `b` (the file's first) begin with: FF FE is
// UTF-16LE, FE FF UTF-16BE, EF BB BF UTF-8.
constexpr ByteOrderMark FindByteOrderMark(const uint8_t* b, uint32_t n) {
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return {kCodePageUtf16Le, 2};
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return {kCodePageUtf16Be, 2};
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return {kCodePageUtf8, 3};
  return {0, 0};
}

}  // namespace kxv
