// How a character sits on the printer's grid, whatever the font: how many
// cells it takes and whether it can be drawn as one glyph in its cell.
#pragma once

#include <cstdint>

namespace kxv::bdt {

enum class CellRoute : uint8_t {
  kGlyph,       // one glyph of the bound face in its cells
  kBlank,       // a space: takes its cells, draws nothing
  kInvisible,   // a control character: takes no cell, draws nothing
  kShaped,      // needs shaping: combining marks, conjoining jamo,
                // scripts whose letters change with their neighbours
  kRightToLeft  // a letter of a right-to-left script
};

struct CellClass {
  uint8_t cells;  // 0, 1, or 2 for East Asian wide and full-width
  CellRoute route;
};

// Marks, format characters and controls take no cell of their own.
CellClass ClassifyCodePoint(char32_t c);

// ClassifyCodePoint(c).cells of an ASCII character `c` (below 0x80): a
// control takes none, any other one.
constexpr uint8_t AsciiCells(char32_t c) { return c >= 0x20 && c != 0x7F ? 1 : 0; }

}  // namespace kxv::bdt
