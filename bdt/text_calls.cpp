// The text calls of the rendering library: translation, normalisation and
// comparison. The code page 0 of a translation is resolved by the context.
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bdt/context.h"
#include "bdt/include/kxv/translator.h"
#include "bdt/text/text_services.h"
#include "host/code_pages.h"
#include "host/kxvbdt.h"

namespace {

// Whether the unit U+FFFD at `offset` of `in` stands written in the file,
// as the bytes of U+FFFD itself, rather than for bytes without a character.
bool WrittenReplacement(uint16_t code_page, const uint8_t* in, const uint8_t* in_end,
                        uint32_t offset) {
  const uint8_t* p = in + offset;
  const auto left = in_end - p;
  switch (code_page) {
    case kxv::kCodePageUtf8:
    case 65001:
      return left >= 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] == 0xBD;
    case kxv::kCodePageUtf16Be:
      return left >= 2 && p[0] == 0xFF && p[1] == 0xFD;
    case kxv::kCodePageUtf16Le:
      return left >= 2 && p[0] == 0xFD && p[1] == 0xFF;
    default:
      return false;
  }
}

// Whether a unit U+FFFD stands in [p, end). Every block of the file goes
// through here, and almost none holds one: 32 units are tested at a time.
bool HasReplacement(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
  const __m128i replacement = _mm_set1_epi16(static_cast<short>(0xFFFD));
  const auto at = [&](const char16_t* q) {
    return _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), replacement);
  };
  __m128i any = _mm_setzero_si128();
  for (; end - p >= 32; p += 32) {
    any = _mm_or_si128(
        any, _mm_or_si128(_mm_or_si128(at(p), at(p + 8)), _mm_or_si128(at(p + 16), at(p + 24))));
  }
  for (; end - p >= 8; p += 8) any = _mm_or_si128(any, at(p));
  if (_mm_movemask_epi8(any) != 0) return true;
#endif
  for (; p != end; ++p) {
    if (*p == 0xFFFD) return true;
  }
  return false;
}

// Adds the units U+FFFD of one translation that stand for bytes without a
// character to the context's count.
void CountUndecodable(BdtContext& c, uint16_t code_page, const char16_t* begin, const char16_t* end,
                      const uint8_t* in, const uint8_t* in_end, const uint32_t* offsets) {
  if (!HasReplacement(begin, end)) return;
  for (const char16_t* p = begin; p != end; ++p) {
    if (*p != 0xFFFD) continue;
    if (!WrittenReplacement(code_page, in, in_end, offsets[p - begin])) ++c.undecodable;
  }
}

}  // namespace

extern "C" {

uint16_t BDT_PTX_TranslateBytes(HBdt h, uint16_t code_page, char16_t** out, const char16_t* out_end,
                                const uint8_t** in, const uint8_t* in_end, uint32_t* offsets,
                                int32_t) {
  if (h == nullptr) return 1;
  const uint16_t resolved = h->ResolveCodePage(code_page);
  char16_t* const out_begin = out != nullptr ? *out : nullptr;
  const uint8_t* const in_begin = in != nullptr ? *in : nullptr;
  const uint16_t answer = kxv::bdt::TranslateBytes(resolved, out, out_end, in, in_end, offsets);
  if (answer == 0) CountUndecodable(*h, resolved, out_begin, *out, in_begin, in_end, offsets);
  return answer;
}

int32_t BDT_NormalizeString(HBdt, const char16_t* text, int32_t length, char16_t* out,
                            int32_t capacity) {
  return kxv::bdt::NormalizeNfc(text, length, out, capacity);
}

int32_t BDT_CompareStrings(HBdt, const char16_t* pattern, int32_t pattern_length,
                           const char16_t* text, int32_t text_length, uint32_t flags) {
  // The search asks for every printable character, and almost every answer
  // is an exact comparison failing at the first unit: answered here, with
  // the sign CompareUnits would give, without a further call.
  if ((flags & 3u) == 0 && pattern != nullptr && text != nullptr && pattern_length > 0 &&
      pattern_length == text_length && pattern[0] != text[0]) {
    return static_cast<int32_t>(pattern[0] > text[0]) - static_cast<int32_t>(pattern[0] < text[0]);
  }
  return kxv::bdt::CompareUnits(pattern, pattern_length, text, text_length, flags);
}

}  // extern "C"
