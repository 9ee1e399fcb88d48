#include "bdt/text/ascii_widen.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kxv::bdt {

#if defined(__x86_64__) || defined(__i386__)

namespace {

bool HasAvx2() {
  // Needed because this runs during static initialization, possibly before the runtime has filled
  // in the processor data.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

const bool kWideAscii = HasAvx2();

// Stops at the first group of 32 bytes that is not all ASCII, or with
// fewer than 32 bytes left; WidenAscii goes on from there by sixteens.
__attribute__((target("avx2"))) std::ptrdiff_t WidenAsciiWide(const uint8_t* in, std::ptrdiff_t n,
                                                              char16_t* out, uint32_t* offsets,
                                                              uint32_t base) {
  const __m256i eight = _mm256_set1_epi32(8);
  const __m256i sixteen = _mm256_set1_epi32(16);
  const __m256i twenty_four = _mm256_set1_epi32(24);
  const __m256i thirty_two = _mm256_set1_epi32(32);
  __m256i offset = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(base)),
                                    _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  std::ptrdiff_t i = 0;
  for (; n - i >= 32; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    if (_mm256_movemask_epi8(bytes) != 0) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
    // Written out: the compiler keeps a loop of four here, which costs as
    // much again as the rest of the group.
    __m256i* const o = reinterpret_cast<__m256i*>(offsets + i);
    _mm256_storeu_si256(o, offset);
    _mm256_storeu_si256(o + 1, _mm256_add_epi32(offset, eight));
    _mm256_storeu_si256(o + 2, _mm256_add_epi32(offset, sixteen));
    _mm256_storeu_si256(o + 3, _mm256_add_epi32(offset, twenty_four));
    offset = _mm256_add_epi32(offset, thirty_two);
  }
  return i;
}

#else

const bool kWideAscii = false;

// Taking 0 bytes leaves all the work to the loops in WidenAscii.
std::ptrdiff_t WidenAsciiWide(const uint8_t*, std::ptrdiff_t, char16_t*, uint32_t*, uint32_t) {
  return 0;
}

#endif

}  // namespace kxv::bdt
