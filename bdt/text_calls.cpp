// The text calls of the rendering library: translation, normalisation and
// comparison. The code page 0 of a translation is resolved by the context.
#include "bdt/context.h"
#include "bdt/text_services.h"
#include "bdt/translator.h"
#include "host/kxvbdt.h"

extern "C" {

uint16_t BDT_PTX_TranslateBytes(HBdt h, uint16_t code_page, char16_t** out,
                                const char16_t* out_end, const uint8_t** in,
                                const uint8_t* in_end, uint32_t* offsets,
                                int32_t) {
  if (h == nullptr) return 1;
  return kxv::bdt::TranslateBytes(h->ResolveCodePage(code_page), out, out_end,
                                  in, in_end, offsets);
}

int32_t BDT_NormalizeString(HBdt, const char16_t* text, int32_t length,
                            char16_t* out, int32_t capacity) {
  return kxv::bdt::NormalizeNfc(text, length, out, capacity);
}

int32_t BDT_CompareStrings(HBdt, const char16_t* pattern,
                           int32_t pattern_length, const char16_t* text,
                           int32_t text_length, uint32_t flags) {
  // The search asks for every printable character, and almost every answer
  // is an exact comparison failing at the first unit: answered here, with
  // the sign CompareUnits would give, without a further call.
  if ((flags & 3u) == 0 && pattern != nullptr && text != nullptr &&
      pattern_length > 0 && pattern_length == text_length &&
      pattern[0] != text[0]) {
    return static_cast<int32_t>(pattern[0] > text[0]) -
           static_cast<int32_t>(pattern[0] < text[0]);
  }
  return kxv::bdt::CompareUnits(pattern, pattern_length, text, text_length,
                                flags);
}

}  // extern "C"
