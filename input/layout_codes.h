// The five characters that change the page layout (LF, FF, SI, DC2 and
// ESC), and a search for the first of them in a run of decoded units (and
// one for the first control character of any kind). The
// scan and the search hand these to their handlers and pass over the rest,
// so the search below is what decides their speed.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kxv {

inline constexpr char16_t kLineFeed = 10;
inline constexpr char16_t kFormFeed = 12;
inline constexpr char16_t kShiftIn = 15;
inline constexpr char16_t kDc2 = 18;
inline constexpr char16_t kEscape = 27;

inline constexpr char16_t kLayoutCodes[] = {kLineFeed, kFormFeed, kShiftIn, kDc2, kEscape};

constexpr uint32_t LayoutCodeBits() {
  uint32_t bits = 0;
  for (char16_t code : kLayoutCodes) bits |= 1u << code;
  return bits;
}

inline constexpr uint32_t kLayoutCodeBits = LayoutCodeBits();

inline bool IsLayoutCode(char16_t unit) {
  return unit < 32 && ((kLayoutCodeBits >> unit) & 1u) != 0;
}

// The first unit in [p, end) that is a layout code, or end.
inline const char16_t* FindLayoutCode(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
  // Sixteen units are packed into sixteen bytes with signed saturation:
  // the units 0 to 127 keep their value and every other one becomes 0x7F
  // or 0x80, so that only a layout code packs into a layout code's byte.
  // A zero vector packs into bytes 0, which is no layout code.
  const auto packed = [](const char16_t* at, const char16_t* at_high) {
    return _mm_packs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                           at_high != nullptr
                               ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(at_high))
                               : _mm_setzero_si128());
  };
  // One comparison per code of kLayoutCodes; one mask bit per unit.
  static_assert(sizeof kLayoutCodes / sizeof kLayoutCodes[0] == 5);
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLayoutCodes[0]));
  const __m128i ff = _mm_set1_epi8(static_cast<char>(kLayoutCodes[1]));
  const __m128i si = _mm_set1_epi8(static_cast<char>(kLayoutCodes[2]));
  const __m128i dc2 = _mm_set1_epi8(static_cast<char>(kLayoutCodes[3]));
  const __m128i esc = _mm_set1_epi8(static_cast<char>(kLayoutCodes[4]));
  const auto codes_in = [&](__m128i bytes) {
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, ff)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, si), _mm_cmpeq_epi8(bytes, dc2)),
                     _mm_cmpeq_epi8(bytes, esc)));
    return static_cast<uint32_t>(_mm_movemask_epi8(hit));
  };
  // Text is mostly free of control codes: thirty-two units at a time are
  // first tested for any byte below 32 at all, in a few operations, and
  // only then for the five codes.
  const __m128i below = _mm_set1_epi8(31);
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 32) {
    const __m128i low = packed(p, p + 8);
    const __m128i high = packed(p + 16, p + 24);
    // A byte minus 31, saturated at 0, is 0 for the bytes 0 to 31 alone.
    const __m128i least = _mm_min_epu8(low, high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(least, below), zero)) != 0) {
      const uint32_t mask = codes_in(low) | (codes_in(high) << 16);
      if (mask != 0) return p + __builtin_ctz(mask);
    }
    p += 32;
  }
  while (end - p >= 16) {
    const uint32_t mask = codes_in(packed(p, p + 8));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
  if (end - p >= 8) {
    const uint32_t mask = codes_in(packed(p, nullptr));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 8;
  }
#endif
  while (p != end && !IsLayoutCode(*p)) ++p;
  return p;
}

// The first unit in [p, end) below 32 (any control character), or end:
// what the drawing passes straight into its text run stops there.
inline const char16_t* FindControl(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi16(31);
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A unit minus 31, saturated at 0, is 0 for the units 0 to 31 alone.
    const auto mask =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(v, below), zero)));
    if (mask != 0) return p + (__builtin_ctz(mask) >> 1);
    p += 8;
  }
#endif
  while (p != end && *p >= 32) ++p;
  return p;
}

}  // namespace kxv
