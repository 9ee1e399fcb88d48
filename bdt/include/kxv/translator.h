// Byte-to-UTF-16 translation for a given, non-zero code page, with the
// contract of BDT_PTX_TranslateBytes (host/kxvbdt.h).
#pragma once

#include <cstdint>
#include <vector>

namespace kxv::bdt {

// Answers 0 on success, 1 when the code page is not offered, a cursor's
// address or the offset table is null, or a cursor stands past its end;
// nothing is consumed or written then.
//
// Families: 1200 UTF-16BE, 1202 UTF-16LE, 1208 and 65001 UTF-8, the
// single-byte PC, Windows, ISO-8859, KOI8 and Mac code pages, the EBCDIC
// code pages (their NL 0x15 and LF 0x25 both read as U+000A), and the
// multi-byte 932, 936, 949, 950, 20932/51932 (EUC-JP), 51936 (EUC-CN),
// 51949 (EUC-KR) and 54936 (GB18030). A byte that has no character in its
// code page becomes U+FFFD; in UTF-8 every maximal invalid subpart becomes
// one U+FFFD, in UTF-16 every lone surrogate; an odd last byte of UTF-16 is
// an incomplete character.
uint16_t TranslateBytes(uint16_t code_page, char16_t** out, const char16_t* out_end,
                        const uint8_t** in, const uint8_t* in_end, uint32_t* offsets);

bool IsCodePageOffered(uint16_t code_page);
// Every offered code page number, ascending.
std::vector<uint16_t> OfferedCodePages();
// A short name for an offered code page ("windows-1252", "UTF-8"), else null.
const char* CodePageName(uint16_t code_page);

}  // namespace kxv::bdt
