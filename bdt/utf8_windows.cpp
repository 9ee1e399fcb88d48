// In text that mixes Latin, Cyrillic and CJK, the length of a character
// changes at almost every character, and decoding one character at a time
// waits on each length before it can find the next character. Here the
// continuation bytes of a window are found at once; which bytes end a
// character, as a mask of twelve bits, selects a precomputed step: where
// each character of the window begins and how long it is. Shuffles then
// gather every character's bytes into a 16-bit lane, and all of them are
// decoded and checked together.
#include "bdt/utf8_windows.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define KXV_UTF8_WINDOWS 1
#endif

namespace kxv::bdt {

#if defined(KXV_UTF8_WINDOWS)

namespace {

constexpr int kWindowBytes = 12;  // characters must end within these
constexpr int kMaxUnits = 8;      // one store of eight units per step

// For one mask of character ends: the first byte and the length of each
// character taken (at most eight, each one to three bytes long), their
// count and the bytes they span. Lanes past `count` have length 0.
struct Step {
  uint8_t lead[kMaxUnits];
  uint8_t length[kMaxUnits];
  uint8_t count;
  uint8_t consumed;
};

std::array<Step, 1u << kWindowBytes> BuildSteps() {
  std::array<Step, 1u << kWindowBytes> steps{};
  for (uint32_t ends = 0; ends < steps.size(); ++ends) {
    Step& s = steps[ends];
    int start = 0;
    while (s.count < kMaxUnits) {
      int end = start;
      while (end < kWindowBytes && ((ends >> end) & 1u) == 0) ++end;
      if (end == kWindowBytes || end - start + 1 > 3) break;
      s.lead[s.count] = static_cast<uint8_t>(start);
      s.length[s.count] = static_cast<uint8_t>(end - start + 1);
      ++s.count;
      start = end + 1;
    }
    s.consumed = static_cast<uint8_t>(start);
  }
  return steps;
}

const std::array<Step, 1u << kWindowBytes>& Steps() {
  static const std::array<Step, 1u << kWindowBytes> steps = BuildSteps();
  return steps;
}

__attribute__((target("ssse3"))) void DecodeWindowsSsse3(DecodeCursor& c) {
  const auto& steps = Steps();
  const uint8_t* in = c.in;
  char16_t* out = c.out;
  uint32_t* offsets = c.offsets;
  const __m128i zero = _mm_setzero_si128();
  const __m128i below_lead = _mm_set1_epi8(-64);  // bytes 0x80 to 0xBF, as signed
  const __m128i one = _mm_set1_epi16(1);
  const __m128i two = _mm_set1_epi16(2);
  const __m128i three = _mm_set1_epi16(3);
  const __m128i high_zero = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i low_zero = _mm_set1_epi16(0x0080);
  const __m128i byte_mask = _mm_set1_epi16(0x00FF);
  const __m128i m3f = _mm_set1_epi16(0x3F);
  while (c.in_end - in >= 16 && c.out_end - out >= kMaxUnits) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const uint32_t base = static_cast<uint32_t>(in - c.origin);
    if (_mm_movemask_epi8(v) == 0 && c.out_end - out >= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
      const __m128i b = _mm_set1_epi32(static_cast<int>(base));
      __m128i o = _mm_add_epi32(b, _mm_setr_epi32(0, 1, 2, 3));
      for (int k = 0; k < 4; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + 4 * k), o);
        o = _mm_add_epi32(o, _mm_set1_epi32(4));
      }
      in += 16;
      out += 16;
      offsets += 16;
      continue;
    }
    const auto cont = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(v, below_lead)));
    if ((cont & 1u) != 0) break;  // a stray continuation byte
    const Step& step = steps[(~cont >> 1) & ((1u << kWindowBytes) - 1)];
    if (step.count == 0) break;

    const __m128i plan = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&step));
    const __m128i lead = _mm_unpacklo_epi8(plan, zero);   // 8 lanes: first byte
    const __m128i length = _mm_unpackhi_epi8(plan, zero);  // 8 lanes: 0 to 3
    const __m128i is1 = _mm_cmpeq_epi16(length, one);
    const __m128i is2 = _mm_cmpeq_epi16(length, two);
    const __m128i is3 = _mm_cmpeq_epi16(length, three);
    const __m128i multi = _mm_cmpgt_epi16(length, one);

    // Shuffle controls, a 16-bit lane per character: its last byte low and
    // the byte before high; the first byte of a three-byte character; the
    // first byte. A control byte with its high bit set gives 0.
    const __m128i last = _mm_sub_epi16(_mm_add_epi16(lead, length), one);
    const __m128i before_last =
        _mm_or_si128(_mm_and_si128(multi, _mm_sub_epi16(last, one)),
                     _mm_andnot_si128(multi, low_zero));
    const __m128i take_tail = _mm_or_si128(_mm_and_si128(last, byte_mask),
                                           _mm_slli_epi16(before_last, 8));
    const __m128i take_top = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(is3, lead), _mm_andnot_si128(is3, low_zero)), high_zero);
    const __m128i take_lead = _mm_or_si128(lead, high_zero);

    const __m128i tail = _mm_shuffle_epi8(v, take_tail);
    const __m128i top = _mm_shuffle_epi8(v, take_top);
    const __m128i first = _mm_shuffle_epi8(v, take_lead);
    const __m128i lo = _mm_and_si128(tail, byte_mask);
    const __m128i hi = _mm_srli_epi16(tail, 8);

    const __m128i low6 = _mm_and_si128(lo, m3f);
    const __m128i u2 = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(hi, _mm_set1_epi16(0x1F)), 6), low6);
    const __m128i u3 = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(top, _mm_set1_epi16(0x0F)), 12),
                     _mm_slli_epi16(_mm_and_si128(hi, m3f), 6)),
        low6);
    const __m128i unit = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(is1, lo), _mm_and_si128(is2, u2)), _mm_and_si128(is3, u3));

    // A one-byte character must be ASCII (a lead byte without its
    // continuation bytes is not); a longer one must begin with the lead
    // byte of its length, and must not be an overlong form or a surrogate.
    const __m128i top11 = _mm_and_si128(unit, _mm_set1_epi16(static_cast<short>(0xF800)));
    const __m128i bad1 = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(lo, low_zero), zero), is1);
    const __m128i bad2 = _mm_and_si128(
        is2, _mm_or_si128(
                 _mm_cmpeq_epi16(_mm_and_si128(unit, _mm_set1_epi16(static_cast<short>(0xFF80))), zero),
                 _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(first, _mm_set1_epi16(0xE0)),
                                               _mm_set1_epi16(0xC0)),
                               _mm_set1_epi16(-1))));
    const __m128i bad3 = _mm_and_si128(
        is3, _mm_or_si128(
                 _mm_or_si128(_mm_cmpeq_epi16(top11, zero),
                              _mm_cmpeq_epi16(top11, _mm_set1_epi16(static_cast<short>(0xD800)))),
                 _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(first, _mm_set1_epi16(0xF0)),
                                               _mm_set1_epi16(0xE0)),
                               _mm_set1_epi16(-1))));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(bad1, bad2), bad3)) != 0) break;

    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), unit);
    const __m128i b = _mm_set1_epi32(static_cast<int>(base));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets),
                     _mm_add_epi32(b, _mm_unpacklo_epi16(lead, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + 4),
                     _mm_add_epi32(b, _mm_unpackhi_epi16(lead, zero)));
    in += step.consumed;
    out += step.count;
    offsets += step.count;
  }
  c.in = in;
  c.out = out;
  c.offsets = offsets;
}

}  // namespace

void DecodeUtf8Windows(DecodeCursor& c) {
  static const bool have_shuffles = __builtin_cpu_supports("ssse3");
  if (have_shuffles) DecodeWindowsSsse3(c);
}

#else

void DecodeUtf8Windows(DecodeCursor&) {}

#endif

}  // namespace kxv::bdt
