// Runs of ASCII bytes widened to UTF-16 sixteen bytes at a time, with the
// offset of every unit. Most bytes of most documents are ASCII, and in
// every ASCII-compatible code page such a byte is the unit of the same
// value, so this is the decoders' common path. Private to bdt/.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kxv::bdt {

// Whether the processor can run WidenAsciiWide.
extern const bool kWideAscii;
// As WidenAscii, 32 bytes at a time with 256-bit vectors; only where
// kWideAscii.
std::ptrdiff_t WidenAsciiWide(const uint8_t* in, std::ptrdiff_t n, char16_t* out, uint32_t* offsets,
                              uint32_t base);

// Widens bytes from the start of `in` while whole groups of sixteen are
// all below 0x80, at most `n` bytes; out[i] = in[i] and offsets[i] =
// base + i for each byte taken. Answers the count taken, a multiple of 16:
// the caller decodes the rest, from the group that holds a byte of 0x80 or
// more, and the last bytes short of a group.
inline std::ptrdiff_t WidenAscii(const uint8_t* in, std::ptrdiff_t n, char16_t* out,
                                 uint32_t* offsets, uint32_t base) {
  std::ptrdiff_t i = 0;
  if (n >= 64 && kWideAscii) i = WidenAsciiWide(in, n, out, offsets, base);
#if defined(__SSE2__)
  __m128i offset = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(base + static_cast<uint32_t>(i))),
                                 _mm_setr_epi32(0, 1, 2, 3));
  const __m128i zero = _mm_setzero_si128();
  const __m128i four = _mm_set1_epi32(4);
  for (; n - i >= 16; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    if (_mm_movemask_epi8(bytes) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    __m128i* const o = reinterpret_cast<__m128i*>(offsets + i);
    _mm_storeu_si128(o, offset);
    offset = _mm_add_epi32(offset, four);
    _mm_storeu_si128(o + 1, offset);
    offset = _mm_add_epi32(offset, four);
    _mm_storeu_si128(o + 2, offset);
    offset = _mm_add_epi32(offset, four);
    _mm_storeu_si128(o + 3, offset);
    offset = _mm_add_epi32(offset, four);
  }
#else
  for (; n - i >= 16; i += 16) {
    uint8_t any = 0;
    for (int k = 0; k < 16; ++k) any |= in[i + k];
    if (any >= 0x80) break;
    for (int k = 0; k < 16; ++k) {
      out[i + k] = in[i + k];
      offsets[i + k] = base + static_cast<uint32_t>(i + k);
    }
  }
#endif
  return i;
}

}  // namespace kxv::bdt
