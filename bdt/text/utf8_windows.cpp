// In text that mixes Latin, Cyrillic and CJK, the length of a character
// changes at almost every character, and decoding one character at a time
// waits on each length before it can find the next character. Here the
// continuation bytes of a window are found at once; which bytes end a
// character, as a mask of twelve bits, selects a precomputed step: the
// shuffles that gather every character's bytes into a 16-bit lane, and
// the length of each, after which all of them are decoded and checked
// together.
#include "bdt/text/utf8_windows.h"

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

// For one mask of character ends: the characters taken (at most eight,
// each one to three bytes long), as the shuffle controls that gather each
// one's bytes into a 16-bit lane, their lengths as masks, their count and
// the bytes they span. A control byte with its high bit set gives 0;
// lanes past `count` have no length.
struct alignas(16) Step {
  uint8_t take_tail[16];     // lane k: its last byte low, the one before high
  uint8_t take_top[16];      // lane k: the first byte of a three-byte character
  uint16_t lead[kMaxUnits];  // lane k: where it begins
  uint16_t is1[kMaxUnits];   // lane k: 0xFFFF when one byte long
  uint16_t is2[kMaxUnits];
  uint16_t is3[kMaxUnits];
  uint8_t count;
  uint8_t consumed;
};

std::array<Step, 1u << kWindowBytes> BuildSteps() {
  std::array<Step, 1u << kWindowBytes> steps{};
  for (uint32_t ends = 0; ends < steps.size(); ++ends) {
    Step& s = steps[ends];
    for (int i = 0; i < 16; ++i) s.take_tail[i] = s.take_top[i] = 0x80;
    int start = 0;
    while (s.count < kMaxUnits) {
      int end = start;
      while (end < kWindowBytes && ((ends >> end) & 1u) == 0) ++end;
      const int length = end - start + 1;
      if (end == kWindowBytes || length > 3) break;
      const int k = s.count;
      s.take_tail[2 * k] = static_cast<uint8_t>(end);
      if (length >= 2) s.take_tail[2 * k + 1] = static_cast<uint8_t>(end - 1);
      if (length == 3) s.take_top[2 * k] = static_cast<uint8_t>(start);
      s.lead[k] = static_cast<uint16_t>(start);
      (length == 1 ? s.is1 : length == 2 ? s.is2 : s.is3)[k] = 0xFFFF;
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

// Sixteen units and 64 input bytes must fit: the masks of continuation
// bytes and of bytes above 0x7F are taken for 64 bytes at a time, so that
// a step waits only on the step before it for where it begins, not also on
// loading and comparing its bytes.
__attribute__((target("ssse3"))) void DecodeWindowsSsse3(DecodeCursor& c) {
  const auto& steps = Steps();
  const uint8_t* in = c.in;
  char16_t* out = c.out;
  uint32_t* offsets = c.offsets;
  const __m128i zero = _mm_setzero_si128();
  const __m128i below_lead = _mm_set1_epi8(-64);  // bytes 0x80 to 0xBF, as signed
  const __m128i high_zero = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i low_zero = _mm_set1_epi16(0x0080);
  const __m128i byte_mask = _mm_set1_epi16(0x00FF);
  const __m128i m3f = _mm_set1_epi16(0x3F);
  const __m128i all = _mm_set1_epi16(-1);
  bool stop = false;
  while (!stop && c.in_end - in >= 64 && c.out_end - out >= 16) {
    uint64_t cont = 0;
    uint64_t high = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * k));
      cont |= static_cast<uint64_t>(
                  static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(w, below_lead))))
              << (16 * k);
      high |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(w))) << (16 * k);
    }
    uint32_t pos = 0;
    while (pos <= 48 && c.out_end - out >= 16) {
      const uint8_t* const at = in + pos;
      const uint32_t base = static_cast<uint32_t>(at - c.origin);
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      if (((high >> pos) & 0xFFFF) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
        __m128i o =
            _mm_add_epi32(_mm_set1_epi32(static_cast<int>(base)), _mm_setr_epi32(0, 1, 2, 3));
        for (int k = 0; k < 4; ++k) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + 4 * k), o);
          o = _mm_add_epi32(o, _mm_set1_epi32(4));
        }
        pos += 16;
        out += 16;
        offsets += 16;
        continue;
      }
      const Step& step =
          steps[static_cast<uint32_t>(~(cont >> (pos + 1))) & ((1u << kWindowBytes) - 1)];
      // A stray continuation byte, or a character the step does not take.
      if (((cont >> pos) & 1u) != 0 || step.count == 0) {
        stop = true;
        break;
      }
      const auto row = [](const void* field) {
        return _mm_load_si128(static_cast<const __m128i*>(field));
      };
      const __m128i lead = row(step.lead);
      const __m128i is1 = row(step.is1);
      const __m128i is2 = row(step.is2);
      const __m128i is3 = row(step.is3);
      const __m128i tail = _mm_shuffle_epi8(v, row(step.take_tail));
      const __m128i top = _mm_shuffle_epi8(v, row(step.take_top));
      const __m128i first = _mm_shuffle_epi8(v, _mm_or_si128(lead, high_zero));
      const __m128i lo = _mm_and_si128(tail, byte_mask);
      const __m128i hi = _mm_srli_epi16(tail, 8);

      const __m128i low6 = _mm_and_si128(lo, m3f);
      const __m128i u2 =
          _mm_or_si128(_mm_slli_epi16(_mm_and_si128(hi, _mm_set1_epi16(0x1F)), 6), low6);
      const __m128i u3 =
          _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(top, _mm_set1_epi16(0x0F)), 12),
                                    _mm_slli_epi16(_mm_and_si128(hi, m3f), 6)),
                       low6);
      const __m128i unit = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(is1, lo), _mm_and_si128(is2, u2)), _mm_and_si128(is3, u3));

      // A one-byte character must be ASCII (a lead byte without its
      // continuation bytes is not); a longer one must begin with the lead
      // byte of its length, and must not be an overlong form or a surrogate.
      const __m128i top11 = _mm_and_si128(unit, _mm_set1_epi16(static_cast<short>(0xF800)));
      const __m128i bad1 =
          _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(lo, low_zero), zero), is1);
      const __m128i bad2 = _mm_and_si128(
          is2,
          _mm_or_si128(_mm_cmpeq_epi16(
                           _mm_and_si128(unit, _mm_set1_epi16(static_cast<short>(0xFF80))), zero),
                       _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(first, _mm_set1_epi16(0xE0)),
                                                     _mm_set1_epi16(0xC0)),
                                     all)));
      const __m128i bad3 = _mm_and_si128(
          is3, _mm_or_si128(
                   _mm_or_si128(_mm_cmpeq_epi16(top11, zero),
                                _mm_cmpeq_epi16(top11, _mm_set1_epi16(static_cast<short>(0xD800)))),
                   _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(first, _mm_set1_epi16(0xF0)),
                                                 _mm_set1_epi16(0xE0)),
                                 all)));
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(bad1, bad2), bad3)) != 0) {
        stop = true;
        break;
      }

      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), unit);
      const __m128i b = _mm_set1_epi32(static_cast<int>(base));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets),
                       _mm_add_epi32(b, _mm_unpacklo_epi16(lead, zero)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + 4),
                       _mm_add_epi32(b, _mm_unpackhi_epi16(lead, zero)));
      pos += step.consumed;
      out += step.count;
      offsets += step.count;
    }
    in += pos;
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
