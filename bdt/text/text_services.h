// Normalisation and comparison of UTF-16 text, behind BDT_NormalizeString
// and BDT_CompareStrings (host/kxvbdt.h).
#pragma once

#include <cstdint>

namespace kxv::bdt {

// Writes the NFC form of `text` (`length` units; -1: up to its first zero
// unit) into `out`: the whole text when it fits in `capacity` units, else
// its first `capacity` units. A zero unit follows the text when there is
// room for it. Answers the full length of the NFC form in units, so that a
// second call with that capacity gets all of it; -1 for a null text, a
// length below -1, a negative capacity, or a null `out` with a capacity.
int32_t NormalizeNfc(const char16_t* text, int32_t length, char16_t* out, int32_t capacity);

inline constexpr uint32_t kCompareIgnoreCase = 1;
inline constexpr uint32_t kCompareIgnoreDiacritics = 2;

// Answers 0 when the texts are equal unit by unit under `flags`, else the
// sign of the first difference. Ignoring case compares simple case
// foldings; ignoring diacritics compares the base letter of a precomposed
// unit (one whose canonical decomposition is a letter of the BMP followed
// by non-spacing marks only). A length of 0 or less, a null text, or two
// different lengths never match. A mismatch at the first unit costs one or
// two table lookups.
int32_t CompareUnits(const char16_t* pattern, int32_t pattern_length, const char16_t* text,
                     int32_t text_length, uint32_t flags);

}  // namespace kxv::bdt
