// Text that one glyph per cell cannot draw: characters the bound face
// lacks, combining marks, scripts whose letters join, right-to-left text.
// Pango shapes it, finds fonts for what the face lacks, and puts it in
// visual order; every cluster then starts at the first of the cells its
// characters take, squeezed when it would be wider than they are.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct _cairo;
struct _PangoContext;

namespace kxv::bdt {

class CellFont;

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
            const std::vector<uint32_t>& cell_of_byte, double x,
            double baseline, double cell);

 private:
  _PangoContext* context_;
};

}  // namespace kxv::bdt
