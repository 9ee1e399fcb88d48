/*
 * Keeps the font bindings and the selected font of a page, and moves the pen and places text by
 * cell widths. Select and Bind drop the cached current font when their change affects it, and
 * Current looks it up again on the next use. WriteStruck and PlaceRun both work in whole cells, so
 * that substituted fonts keep to the grid.
 */
#include "bdt/output/page_fonts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "bdt/include/kxv/code_points.h"
#include "bdt/output/cell_metrics.h"

namespace kxv::bdt {

void PageFonts::Bind(const FontBinding& binding) {
  // An identifier beyond the table is ignored, and Current has no binding to go by for it.
  if (binding.local_id >= bindings_.size()) return;
  bindings_[binding.local_id] = binding;
  if (binding.local_id == local_id_) current_ = nullptr;
}

void PageFonts::Select(uint16_t local_id) {
  if (local_id == local_id_) return;
  local_id_ = local_id;
  current_ = nullptr;
}

CellFont& PageFonts::Current() {
  if (current_ != nullptr) return *current_;
  return *(current_ = &Of(KeyOf(local_id_)));
}

CellFont& PageFonts::Of(const CellFontKey& key) { return fonts_.Get(key); }

CellFontKey PageFonts::KeyOf(uint16_t local_id) const {
  const FontBinding* b =
      local_id < bindings_.size() && bindings_[local_id] ? &*bindings_[local_id] : nullptr;
  return KeyOfLocalFont(local_id, b, face_name_);
}

void MoveToTabStop(PagePen& pen, const CellFont& font, uint32_t margin, double page_width) {
  const double cell = font.cell_twips();
  const double x = pen.x();
  const double stops = 8 * cell;
  double next = margin;
  // A hair of slack, so that a pen on a stop by sums of cells is on it.
  if (x >= margin) next = margin + (std::floor((x - margin) / stops + 1e-9) + 1) * stops;
  // A stop at or past the paper's right edge is not taken; the pen moves one cell instead.
  if (next >= page_width * kTwipsPerPoint) next = x + cell;
  pen.Advance(next - x);
}

void MoveBackCell(PagePen& pen, const CellFont& font, uint32_t margin) {
  const double x = pen.x();
  if (x > margin) pen.Advance(-std::min(font.cell_twips(), x - margin));
}

double WriteStruck(PageFonts& fonts, PagePen& pen, uint32_t style,
                   const std::function<void()>& write) {
  CellFont& plain = fonts.Current();
  const double x0 = pen.x();
  if ((style & (kStruckEmphasised | kStruckItalic)) != 0) {
    CellFontKey key = plain.key();
    // Bold adds to what the plain font has, whereas italic is set from the style alone.
    key.bold = key.bold || (style & kStruckEmphasised) != 0;
    key.italic = (style & kStruckItalic) != 0;
    fonts.Use(fonts.Of(key));
  }
  CellFont& drawn = fonts.Current();
  write();
  const double cells = std::round((pen.x() - x0) / drawn.cell_twips());
  // The text is counted in cells of the font it was drawn in, then the pen is put where as many
  // plain cells end. Three cells of 150 twips move it 450; with plain cells of 144 it ends at x0 +
  // 432.
  pen.Advance(x0 + cells * plain.cell_twips() - pen.x());
  fonts.Use(plain);
  return cells;
}

Placement PlaceRun(std::u16string_view units, CellFont& font, std::vector<Placed>& placed,
                   bool fallbacks) {
  placed.clear();
  Placement run;
  for (std::size_t i = 0; i < units.size();) {
    const CodePoint cp = CodePointAt(units, i);
    i += cp.units;
    const CellGlyph& g = font.Lookup(cp.value);
    if (g.missing && fallbacks) {
      const CellGlyph& f = font.WithFallback(cp.value);
      // When no fallback has the character either, it goes on below and is placed with the font's
      // own entry.
      if (f.fallback != 0) {
        placed.push_back(
            {cp.value, f.fallback_glyph, run.cells, f.cells, f.fallback_route, false, f.fallback});
        run.cells += f.cells;
        continue;
      }
    }
    // A shaped character of no width, such as a combining mark, has to be shaped together with the
    // one before it, so a plain glyph or blank there changes its route. Other routes are left as
    // they are.
    if (g.route == CellRoute::kShaped && g.cells == 0 && !placed.empty()) {
      Placed& prev = placed.back();
      if (prev.route == CellRoute::kGlyph || prev.route == CellRoute::kBlank) {
        prev.route = CellRoute::kShaped;
      }
    }
    placed.push_back({cp.value, g.glyph, run.cells, g.cells, g.route, g.shared, 0});
    run.cells += g.cells;
    run.shared |= g.shared;
    run.right_to_left |= g.route == CellRoute::kRightToLeft;
    run.shaped |= g.route == CellRoute::kShaped;
  }
  return run;
}

}  // namespace kxv::bdt
