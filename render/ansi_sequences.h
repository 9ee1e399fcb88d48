// ANSI (ECMA-48) control sequences, ESC "[" parameters final: read as one
// sequence up to the final unit. SGR (final "m") sets the text attributes
// and colours of the printer state; every other sequence (cursor moves,
// erasing) is consumed and draws nothing.
#pragma once

#include <cstdint>

#include "render/command_table.h"

namespace kxv {

// The longest sequence read, its final unit included; a longer one ends
// there, and what follows is read as text.
inline constexpr uint8_t kControlSequenceUnits = 64;

// The handler of the row ESC "[".
uint16_t ControlSequence(Interpreter& printer, CommandParams& params);

// The colour of SGR 30-37 / 40-47 (0-7), 90-97 / 100-107 (8-15) and of
// 38;5;n / 48;5;n (0-255), as kBdtColorSet | 0xRRGGBB.
uint32_t IndexedColor(uint32_t index);

}  // namespace kxv
