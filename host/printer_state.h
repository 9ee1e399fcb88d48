// The emulated printer's state at a point of the file, as the filter and
// kxview read it, and the printer as it starts. The host's page list
// stores it as a PageState record (host/page_state.h); the two convert
// field by field, only where a record is stored or read.
#pragma once

#include <cstdint>

#include "host/kxvbdt.h"
#include "host/page_state.h"

struct PrinterState {
  uint32_t position = 0;            // byte position of the next character
  uint16_t cpi = 0;                 // 0: point-size font; else 10, 12 or 17 cpi
  uint16_t point_size = 0;          // size of local font id 7, in points
  uint16_t font_id = 0;             // font identifier of every binding
  uint16_t code_page = 0;           // code page of the input and of every binding
  int32_t line_spacing = 0;         // line advance, 1/1440 inch
  uint32_t margin_top = 0;          // first coordinate of the page start position
  uint32_t margin_left = 0;         // start of every line
  uint32_t emphasis = 0;            // 0 normal, 1 emphasised
  uint32_t local_font = 0;          // local font id in use, 1 to 7
  int32_t lines_per_page = 0;       // line feeds that fill a page
  int32_t line_no = 0;              // line feeds counted on the current page
  int32_t spacing_numerator = 0;    // line spacing numerator, 1/72 inch (ESC A)
  int32_t spacing_denominator = 0;  // its denominator, 72
  uint32_t at_end = 0;              // the end of the file has been reached
  // The ESC/P printer's (host/emulation.h); 0 for the IBM printer.
  int32_t form_length = 0;      // the form, 1/1440 inch, once set
  uint16_t form_by_length = 0;  // 1: the vertical position ends pages, not the line count
  uint16_t char_set = 0;        // the national character set of ESC R
  // ANSI text attributes (SGR): kBdtTextBold and the other bits, and the
  // colours, 0 for the default, else kBdtColorSet | 0xRRGGBB.
  uint32_t text_attributes = 0;
  uint32_t foreground = 0;
  uint32_t background = 0;

  bool operator==(const PrinterState&) const = default;
};

namespace kxv {

// The printer before any file or setting: the point-size font at 10
// points, six lines per inch, 60 lines per page, half-inch margins. The
// host's settings that take 0 for "the default" take these values.
inline constexpr PrinterState kPrinterDefaults = [] {
  PrinterState s;
  s.point_size = 10;
  s.font_id = 416;
  s.line_spacing = 240;  // 1440 / 6
  s.margin_top = 720;    // 1440 / 2
  s.margin_left = 720;
  s.local_font = 7;
  s.lines_per_page = 60;
  return s;
}();

// The spacing fraction every opened file starts with: 12/72 inch, the
// numerator that ESC "2" applies until ESC "A" gives another.
inline constexpr int32_t kSpacingNumeratorAtOpen = 12;
inline constexpr int32_t kSpacingDenominator = 72;

// How the record packs the text attributes and a colour into one field.
inline constexpr uint32_t kTextColorBits = kBdtColorSet | 0xFFFFFF;
inline constexpr uint32_t kTextAttributeBits = 0x1F;
inline constexpr uint32_t kTextAttributeShift = 25;

// The record of `s` as the host's page list holds it.
constexpr PageState ToPageState(const PrinterState& s) {
  return {s.position,
          s.cpi,
          s.point_size,
          s.font_id,
          s.code_page,
          s.line_spacing,
          s.margin_top,
          s.margin_left,
          s.emphasis,
          s.local_font,
          s.lines_per_page,
          s.line_no,
          s.spacing_numerator,
          s.spacing_denominator,
          s.at_end,
          s.form_length,
          s.form_by_length,
          s.char_set,
          (s.foreground & kTextColorBits) | (s.text_attributes & kTextAttributeBits)
                                                << kTextAttributeShift,
          s.background & kTextColorBits};
}

// The state that the host's record `r` holds.
constexpr PrinterState FromPageState(const PageState& r) {
  PrinterState s;
  s.position = r.FPos;
  s.cpi = r.usCpi;
  s.point_size = r.usPointSize;
  s.font_id = r.usFontId;
  s.code_page = r.usCodePage;
  s.line_spacing = r.ulLineSpacing;
  s.margin_top = r.ulMarginTop;
  s.margin_left = r.ulMarginLeft;
  s.emphasis = r.ulEmphasis;
  s.local_font = r.ulFontLid;
  s.lines_per_page = r.ulLinesPerPage;
  s.line_no = r.ulLineNo;
  s.spacing_numerator = r.ulSpacingN;
  s.spacing_denominator = r.ulSpacingD;
  s.at_end = r.fEof;
  s.form_length = r.ulFormLength;
  s.form_by_length = r.usFormByLength;
  s.char_set = r.usCharSet;
  s.text_attributes = (r.ulTextStyle >> kTextAttributeShift) & kTextAttributeBits;
  s.foreground = r.ulTextStyle & kTextColorBits;
  s.background = r.ulTextBackground & kTextColorBits;
  return s;
}

}  // namespace kxv
