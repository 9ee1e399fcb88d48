#include "bdt/output/char_cells.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace kxv::bdt {

namespace {

// Scripts whose letters keep one shape whatever their neighbours, so that
// a glyph per cell draws them right. Every other script goes to the
// shaper.
bool IsSimpleScript(UScriptCode script) {
  switch (script) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_ARMENIAN:
    case USCRIPT_GEORGIAN:
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_KATAKANA_OR_HIRAGANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
    case USCRIPT_YI:
    case USCRIPT_ETHIOPIC:
    case USCRIPT_CHEROKEE:
    case USCRIPT_CANADIAN_ABORIGINAL:
    case USCRIPT_RUNIC:
    case USCRIPT_OGHAM:
    case USCRIPT_BRAILLE:
      return true;
    default:
      return false;
  }
}

uint8_t WidthCells(char32_t c) {
  const auto width = static_cast<UEastAsianWidth>(
      u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH));
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

}  // namespace

CellClass ClassifyCodePoint(char32_t c) {
  // ASCII, most of every text, without asking ICU.
  if (c < 0x80) {
    if (c == 0x20) return {1, CellRoute::kBlank};
    if (AsciiCells(c) == 0) return {0, CellRoute::kInvisible};
    return {1, CellRoute::kGlyph};
  }
  const auto uc = static_cast<UChar32>(c);
  if (c == 0xA0) return {1, CellRoute::kBlank};
  if (c == 0x3000) return {2, CellRoute::kBlank};
  // The soft hyphen is a format character, but a printer prints it.
  if (c == 0xAD) return {1, CellRoute::kGlyph};

  switch (u_charType(uc)) {
    case U_CONTROL_CHAR:
      return {0, CellRoute::kInvisible};
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
      return {0, CellRoute::kShaped};
    default:
      break;
  }
  // Conjoining jamo: a leading consonant opens a syllable two cells wide,
  // the vowel and trailing consonant join it.
  const auto jamo =
      static_cast<UHangulSyllableType>(u_getIntPropertyValue(uc, UCHAR_HANGUL_SYLLABLE_TYPE));
  if (jamo == U_HST_LEADING_JAMO) return {2, CellRoute::kShaped};
  if (jamo == U_HST_VOWEL_JAMO || jamo == U_HST_TRAILING_JAMO) {
    return {0, CellRoute::kShaped};
  }

  const UCharDirection dir = u_charDirection(uc);
  if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) {
    return {WidthCells(c), CellRoute::kRightToLeft};
  }
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(uc, &status);
  if (U_SUCCESS(status) && !IsSimpleScript(script)) {
    return {WidthCells(c), CellRoute::kShaped};
  }
  return {WidthCells(c), CellRoute::kGlyph};
}

}  // namespace kxv::bdt
