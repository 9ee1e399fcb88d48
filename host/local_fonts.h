// The seven local font ids by which the filter and the rendering library
// know the printer's fonts: three pitches, each normal and emphasised, and
// one font of a chosen point size. The filter binds all seven per opened
// file and selects one by pitch and emphasis; the rendering library draws
// each on the grid its pitch gives.
#pragma once

#include <cstdint>

namespace kxv {

struct LocalFont {
  uint32_t id;       // 1 to 7
  uint16_t pitch;    // characters per inch; 0: the face's own width
  bool emphasised;   // drawn in the bold face of its family
  uint32_t size;     // tenths of a point as bound; for the point-size
                     // font, its size before any binding (10 points)
  const char* name;  // how messages and tests call it
};

inline constexpr uint32_t kFirstLocalFontId = 1;
inline constexpr uint32_t kPointSizeFontId = 7;
inline constexpr uint32_t kLocalFontCount = 7;

inline constexpr LocalFont kLocalFonts[kLocalFontCount] = {
    {1, 17, false, 80, "17 cpi"},
    {2, 17, true, 80, "17 cpi emphasised"},
    {3, 12, false, 100, "12 cpi"},
    {4, 12, true, 100, "12 cpi emphasised"},
    {5, 10, false, 120, "10 cpi"},
    {6, 10, true, 120, "10 cpi emphasised"},
    {kPointSizeFontId, 0, false, 100, "point size"},
};

// The entry of local font id `id`, or null for an id outside 1 to 7.
constexpr const LocalFont* FindLocalFont(uint32_t id) {
  return id >= kFirstLocalFontId && id <= kLocalFontCount ? &kLocalFonts[id - 1] : nullptr;
}

// The size in tenths of a point at which the filter binds `font`: the
// table's for the pitched fonts, ten times `point_size` for id 7.
constexpr uint32_t BoundSize(const LocalFont& font, uint16_t point_size) {
  return font.id == kPointSizeFontId ? static_cast<uint32_t>(point_size) * 10 : font.size;
}

// The local font id for a pitch (0: the point-size font) and emphasis (0
// or 1): 17 and 10 cpi have theirs, 12 cpi and every pitch the printer
// does not know take the 12 cpi pair. Emphasis does nothing to id 7.
constexpr uint32_t LocalFontIdFor(uint16_t cpi, uint32_t emphasis) {
  switch (cpi) {
    case 0:
      return kPointSizeFontId;
    case 17:
      return 1 + emphasis;
    case 10:
      return 5 + emphasis;
    default:
      return 3 + emphasis;
  }
}

// The choice by pitch and emphasis lands on the font of that pitch and
// emphasis, for every pitched font of the table.
constexpr bool SelectionMatchesTable() {
  for (const LocalFont& font : kLocalFonts) {
    if (font.pitch == 0) continue;
    if (LocalFontIdFor(font.pitch, font.emphasised ? 1 : 0) != font.id) return false;
  }
  return LocalFontIdFor(0, 1) == kPointSizeFontId;
}
static_assert(SelectionMatchesTable());

}  // namespace kxv
