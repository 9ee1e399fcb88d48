// Handlers that both printers' command tables share: the commands that
// change the pitch or the emphasis and select the font anew.
#pragma once

#include <cstdint>

#include "render/command_table.h"
#include "render/interpreter.h"

namespace kxv {

// The pitch, in characters per inch (SI, DC2, ESC ":", ESC P, ...).
template <uint16_t kCpi>
uint16_t Pitch(Interpreter& p, CommandParams&) {
  p.state.cpi = kCpi;
  p.SelectFont();
  return kGoOn;
}

// ESC "E" and ESC "G" (double strike) set the one emphasis flag, ESC "F"
// and ESC "H" end it, whichever began it.
template <uint32_t kEmphasis>
uint16_t Emphasis(Interpreter& p, CommandParams&) {
  p.state.emphasis = kEmphasis;
  p.SelectFont();
  return kGoOn;
}

}  // namespace kxv
