// The scan and the search hand the layout codes, and only those, to the
// handlers that the drawing uses, so that all three break pages alike.
#pragma once

#include <cstdint>

#include "filter/asc_flt.h"
#include "input/layout_codes.h"

namespace kxv {

// OnLayoutCode's answer for a unit that is no layout code.
inline constexpr uint16_t kNotLayoutCode = 0xFFFF;

// Hands the current character to its handler when it is a layout code
// and answers the handler's answer (1 go on, 2 or 0 the page was ended);
// kNotLayoutCode for any other character, which is left alone.
inline uint16_t OnLayoutCode(AscFlt& f) {
  switch (f.usChar) {
    case kLineFeed:
      return f.OnLF();
    case kFormFeed:
      return f.OnFF();
    case kShiftIn:
      return f.OnSI();
    case kDc2:
      return f.OnDC2();
    case kEscape:
      return f.OnESC();
    default:
      return kNotLayoutCode;
  }
}

}  // namespace kxv
