// What drawing must show of a document, worked out without the filter:
// the document decoded in one piece by the rendering library, and of
// that the units that reach a text run. The hostile-input tests and the
// fuzz targets hold the filter's drawn runs against these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/handles.h"

namespace kxv::test {

struct Decoded {
  std::u16string units;
  std::size_t leftover = 0;  // bytes at the end that no translation took
};

// Translates `bytes`, a whole file, with BDT_PTX_TranslateBytes as one
// piece, calling again from where a call stopped until a call makes no
// progress. Bytes left at the end begin a character that the end of the
// file cuts: they are one U+FFFD, as the reader hands them out.
// `code_page` 0 means the context's document code page.
Decoded DecodeWhole(HBdt h, uint16_t code_page, std::string_view bytes);

// The units that drawing hands to text runs, in order: all but the
// thirteen control characters that have handlers of their own (NUL, BS,
// HT, LF, VT, FF, CR, SO, SI, DC1 to DC4) and, for each ESC, the ESC, its
// command character and the parameters that the IBM printer's sequences
// take (ESC "A", "C", "P", "S", "U", "W", "X" and "_");
// overstrikes written once as the unit that shows (tests/support/
// overstrike.h).
std::u16string DrawnUnits(std::u16string_view units);

}  // namespace kxv::test
