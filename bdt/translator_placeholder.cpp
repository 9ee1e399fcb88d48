// Placeholder until the ICU translation lands.
#include "bdt/translator.h"
#include "bdt/context.h"
#include "host/kxvbdt.h"
namespace kxv::bdt {
// Answers 1, code page not offered, with the caller's pointers unmoved and no offsets written.
uint16_t TranslateBytes(uint16_t, char16_t**, const char16_t*, const uint8_t**, const uint8_t*, uint32_t*) { return 1; }
bool IsCodePageOffered(uint16_t) { return false; }
// Empty, to agree with IsCodePageOffered, which refuses every number.
std::vector<uint16_t> OfferedCodePages() { return {}; }
const char* CodePageName(uint16_t) { return nullptr; }
}
extern "C" {
uint16_t BDT_PTX_TranslateBytes(HBdt h, uint16_t cp, char16_t** out, const char16_t* out_end, const uint8_t** in, const uint8_t* in_end, uint32_t* offsets, int32_t) {
  return kxv::bdt::TranslateBytes(h->ResolveCodePage(cp), out, out_end, in, in_end, offsets);
}
// Answers 0 without writing to the output.
int32_t BDT_NormalizeString(HBdt, const char16_t*, int32_t, char16_t*, int32_t) { return 0; }
// Answers 1 for equal strings too, so no pair compares as equal.
int32_t BDT_CompareStrings(HBdt, const char16_t*, int32_t, const char16_t*, int32_t, uint32_t) { return 1; }
}
