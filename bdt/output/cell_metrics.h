// The printer's grid for the seven local fonts. Ids 1 to 6 advance
// exactly 1440 / pitch twips per cell whatever face draws them; id 7
// advances by the face's own character width at its size.
//
// A line's cell is as tall as the font's size: its top lies 0.8 of the
// size above the baseline and its bottom 0.2 below, so the first baseline
// of a page is the start position's top plus 0.8 of the size.
#pragma once

#include <cstdint>

#include "host/local_fonts.h"

namespace kxv::bdt {

constexpr double kTwipsPerPoint = 20;
constexpr double kCellAscent = 0.8;   // of the size, above the baseline
constexpr double kCellDescent = 0.2;  // of the size, below it

// 17, 12 or 10 characters per inch for ids 1-2, 3-4 and 5-6; 0 for id 7
// and every other id (the face's own width).
constexpr uint16_t PitchOfLocalId(uint32_t id) {
  const LocalFont* font = FindLocalFont(id);
  return font != nullptr ? font->pitch : 0;
}

// Ids 2, 4 and 6 draw in the bold face of their family.
constexpr bool IsEmphasisedLocalId(uint32_t id) {
  const LocalFont* font = FindLocalFont(id);
  return font != nullptr && font->emphasised;
}

// The size, in tenths of a point, that an id has before any binding; an id
// outside the seven has that of the point-size font.
constexpr uint32_t DefaultSizeOfLocalId(uint32_t id) {
  const LocalFont* font = FindLocalFont(id);
  return (font != nullptr ? font : FindLocalFont(kPointSizeFontId))->size;
}

// The width of one cell in twips: `advance_em` is the face's character
// width as a fraction of its size, used only without a pitch.
constexpr double CellTwips(uint16_t pitch, double advance_em, double size_pt) {
  return pitch != 0 ? 1440.0 / pitch : advance_em * size_pt * kTwipsPerPoint;
}

}  // namespace kxv::bdt
