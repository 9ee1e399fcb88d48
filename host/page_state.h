// The emulated printer's state at a point of the file. A byte-for-byte
// copy is stored in the page list at the start of every page, and going
// to a page copies the stored record back over the live one.
#pragma once

#include <cstdint>
#include <type_traits>

struct PageState {
  uint32_t FPos;           // byte position of the next character
  uint16_t usCpi;          // 0: point-size font; else 10, 12 or 17 cpi
  uint16_t usPointSize;    // size of local font id 7, in points
  uint16_t usFontId;       // font identifier of every binding
  uint16_t usCodePage;     // code page of the input and of every binding
  int32_t ulLineSpacing;   // line advance, 1/1440 inch
  uint32_t ulMarginTop;    // first coordinate of the page start position
  uint32_t ulMarginLeft;   // start of every line
  uint32_t ulEmphasis;     // 0 normal, 1 emphasised
  uint32_t ulFontLid;      // local font id in use, 1 to 7
  int32_t ulLinesPerPage;  // line feeds that fill a page
  int32_t ulLineNo;        // line feeds counted on the current page
  int32_t ulSpacingN;      // spacing numerator, 1/72 inch (ESC A)
  int32_t ulSpacingD;      // its denominator, 72
  uint32_t fEof;           // the end of the file has been reached
  // The ESC/P printer's (host/emulation.h); 0 for the IBM printer.
  int32_t ulFormLength;     // the form, 1/1440 inch, once set by ESC C
  uint16_t usFormByLength;  // 1: the vertical position ends pages, not the line count
  uint16_t usCharSet;       // the national character set of ESC R
  // ANSI text attributes: bits 0-24 the foreground as BDT_PTX_SetAttributes
  // takes it, bits 25-29 the attribute bits shifted by 25; and the
  // background.
  uint32_t ulTextStyle;
  uint32_t ulTextBackground;
};

static_assert(std::is_trivially_copyable_v<PageState>);
static_assert(sizeof(PageState) == 68);
