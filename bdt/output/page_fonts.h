// The fonts of a page sink: what BindFont bound to each local id, the id
// SelectFont chose, and one CellFont for each distinct key. Every sink
// that draws on the grid chooses its faces here, so that they all draw a
// binding with the same face at the same size.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bdt/include/kxv/page_sink.h"
#include "bdt/output/cell_font.h"
#include "bdt/output/page_pen.h"

namespace kxv::bdt {

class PageFonts {
 public:
  // `face_name` is tried before every binding's face; may be empty.
  explicit PageFonts(std::string face_name) : face_name_(std::move(face_name)) {}

  // Ids beyond 7 are ignored.
  void Bind(const FontBinding& binding);
  void Select(uint16_t local_id);
  // The font of the selected id, made when first asked for, or the one
  // Use set since.
  CellFont& Current();
  // The font of `key`, made when first asked for.
  CellFont& Of(const CellFontKey& key);
  // What decides the font of a local id, as bound.
  CellFontKey KeyOf(uint16_t local_id) const;
  // Makes `font` (one of Of's) the current one until the next Use, Bind
  // of the selected id or Select.
  void Use(CellFont& font) { current_ = &font; }
  // See CellFontCache::failure.
  const std::string& failure() const { return fonts_.failure(); }

 private:
  std::string face_name_;
  std::array<std::optional<FontBinding>, 8> bindings_;  // ids 1 to 7
  uint16_t local_id_ = 7;
  CellFont* current_ = nullptr;  // of local_id_; null: to be looked up
  CellFontCache fonts_;
};

// The pen to the next tab stop (every 8 cells of `font` from `margin`) or,
// past the last stop on the page, one cell on; and one cell back, not
// past `margin`. Positions in twips, `page_width` in points; an infinite
// width leaves every stop on the page.
void MoveToTabStop(PagePen& pen, const CellFont& font, uint32_t margin, double page_width);
void MoveBackCell(PagePen& pen, const CellFont& font, uint32_t margin);

// A struck run (kStruckEmphasised, kStruckUnderlined) drawn by `write`,
// the sink's WriteRun, in the emphasised face when the style asks for it;
// the pen then stands where the run's cells end in the font in force,
// whatever the bold face's own width. Answers those cells.
double WriteStruck(PageFonts& fonts, PagePen& pen, uint32_t style,
                   const std::function<void()>& write);

// An underline lies this far below the baseline and is this thick, as
// fractions of the size.
constexpr double kUnderlineBelow = 0.08;
constexpr double kUnderlineThickness = 0.05;

// One code point of a run on its way to the page.
struct Placed {
  char32_t c;
  uint32_t glyph;
  uint32_t cell;  // from the run's first cell
  uint8_t cells;
  CellRoute route;
  bool shared;       // see CellGlyph
  uint8_t face = 0;  // 0: the font's face; k: its fallback(k), which `glyph` is of
};

struct Placement {
  uint32_t cells = 0;
  bool right_to_left = false;  // some character is
  bool shaped = false;         // some character needs the shaper
  bool shared = false;         // some glyph stands for several code points
};

// Puts the run's code points on their cells, in `placed` (cleared first).
// A combining mark turns the character it sits on into shaped text, so
// that the two are shaped together. With `fallbacks`, a character the
// face lacks is placed as a glyph of the fallback face that draws it in
// its cells, where there is one, rather than as shaped text.
Placement PlaceRun(std::u16string_view units, CellFont& font, std::vector<Placed>& placed,
                   bool fallbacks = false);

}  // namespace kxv::bdt
