// Byte-to-UTF-16 translation for a given, non-zero code page, with the
// contract of BDT_PTX_TranslateBytes (host/kxvbdt.h).
#pragma once

#include <cstdint>
#include <vector>

namespace kxv::bdt {

// Answers 0 on success, 1 when the code page is not offered.
uint16_t TranslateBytes(uint16_t code_page, char16_t** out,
                        const char16_t* out_end, const uint8_t** in,
                        const uint8_t* in_end, uint32_t* offsets);

bool IsCodePageOffered(uint16_t code_page);
// Every offered code page number, ascending.
std::vector<uint16_t> OfferedCodePages();
// A short name for an offered code page ("windows-1252", "UTF-8"), else null.
const char* CodePageName(uint16_t code_page);

}  // namespace kxv::bdt
