// The national character sets of the ESC/P printer (ESC R n): each draws
// its own glyphs at twelve places of ASCII, # $ @ [ \ ] ^ ` { | } ~.
#pragma once

#include <cstdint>

namespace kxv {

// The character that set `set` prints for `unit`; `unit` itself where the
// set keeps it, and for a set the printer does not have.
char16_t NationalGlyph(uint16_t set, char16_t unit);

}  // namespace kxv
