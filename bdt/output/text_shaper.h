// Text that one glyph per cell cannot draw: characters the bound face
// lacks, combining marks, scripts whose letters join, right-to-left text.
// Pango shapes it, finds fonts for what the face lacks, and puts it in
// visual order; every cluster then starts at the first of the cells its
// characters take, the item squeezed when a cluster would be wider than
// its cells. Shaped for a PDF, an item whose clusters all fit is widened
// until the tightest fills its cells, so that the text layer, laid out
// from the glyphs' own advances, has no gaps inside a word.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct _cairo;
struct _PangoContext;

namespace kxv::bdt {

class CellFont;

// One glyph of a shaped item, in points from the item's origin on the
// baseline, before the item's horizontal scale; y grows downwards.
struct ShapedGlyph {
  uint32_t glyph;
  double x, y;
  double advance;    // to the next glyph's origin, in points likewise
  uint32_t cluster;  // the byte of the text where its cluster starts
};

// A stretch of shaped text in one face, left to right as it is seen.
struct ShapedItem {
  std::string file;  // the face, as fontconfig found it
  int index = 0;
  bool embolden = false;
  double size_pt = 0;
  double x = 0;                 // the item's origin, in points from the text's
  double scale = 1;             // horizontal, so that the clusters fit their cells
  uint32_t begin = 0, end = 0;  // its bytes of the text
  std::vector<ShapedGlyph> glyphs;
};

class TextShaper {
 public:
  TextShaper();
  ~TextShaper();
  TextShaper(const TextShaper&) = delete;
  TextShaper& operator=(const TextShaper&) = delete;

  // Draws `utf8` in `font` with its first cell's left edge at `x` on the
  // baseline `baseline` (points). `cell_of_byte` has utf8.size() + 1
  // entries: for the byte that starts a character, the cell (from the
  // text's first) where that character begins; the last entry is the
  // text's width in cells. `cell` is one cell's width in points.
  void Draw(_cairo* cr, const CellFont& font, std::string_view utf8,
            const std::vector<uint32_t>& cell_of_byte, double x, double baseline, double cell);

  // The same text shaped as Draw would draw it, as items whose origins
  // are in points from `utf8`'s first cell. A character no face has gets
  // glyph 0, the item's face's missing glyph.
  void Shape(const CellFont& font, std::string_view utf8, const std::vector<uint32_t>& cell_of_byte,
             double cell, std::vector<ShapedItem>& items);

 private:
  struct Item;
  // Shapes the text and calls `each` for every item in visual order;
  // `widen` widens the items that fit (see above).
  void ForEachItem(const CellFont& font, std::string_view utf8,
                   const std::vector<uint32_t>& cell_of_byte, double cell, bool widen,
                   const std::function<void(const Item&)>& each);

  _PangoContext* context_;
};

}  // namespace kxv::bdt
