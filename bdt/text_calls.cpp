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
  return kxv::bdt::CompareUnits(pattern, pattern_length, text, text_length,
                                flags);
}

}  // extern "C"
