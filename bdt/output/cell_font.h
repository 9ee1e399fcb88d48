// A bound font made ready for the grid: the face fontconfig chose, scaled
// so that one character fills one cell, and a cache from code point to
// glyph and cell class, filled as characters are first met.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bdt/include/kxv/page_sink.h"
#include "bdt/output/char_cells.h"

struct _cairo_font_face;
struct _cairo_scaled_font;
struct _FcFontSet;
struct _FcCharSet;

namespace kxv::bdt {

// What decides a CellFont; two bindings with equal keys share one.
struct CellFontKey {
  std::vector<std::string> families;  // asked for by name, in order
  uint16_t font_id = 416;
  uint16_t code_page = 0;
  uint32_t size = 100;  // tenths of a point, not 0
  uint16_t pitch = 0;   // characters per inch; 0: the face's own width
  bool bold = false;
  bool italic = false;

  bool operator==(const CellFontKey&) const = default;
};

struct CellGlyph {
  uint32_t glyph = 0;  // the face's glyph, 0 when it has none
  uint8_t cells = 0;
  CellRoute route = CellRoute::kGlyph;
  // The glyph also stands for a lower code point in the face (a kangxi
  // radical and its ideograph, say), so a reader that maps glyphs back
  // through the face would take it for that one: it must be drawn
  // together with its text.
  bool shared = false;
  bool known = false;  // filled in
  // A character of a script drawn a glyph per cell, or a blank other than
  // the space, that the face lacks: route kShaped, unless a fallback face
  // draws it on the grid.
  bool missing = false;
  // Of such a character, once WithFallback looked: the fallback face
  // (from 1; 0 when none draws it in its cells) and its glyph there.
  bool fallback_known = false;
  uint8_t fallback = 0;
  uint32_t fallback_glyph = 0;
  uint16_t fallback_cell = 0;  // the width of one of its cells there, thousandths of the size
  CellRoute fallback_route = CellRoute::kGlyph;  // drawn there as a glyph or a blank
};

// A face that draws, on the grid, characters the bound face lacks: the
// one fontconfig puts first for the font's family and language among
// those that have the character, as the shaper would find it.
struct FallbackFace {
  std::string file;
  int index = 0;
  bool embolden = false;
};

class CellFont {
 public:
  explicit CellFont(const CellFontKey& key);
  ~CellFont();
  CellFont(const CellFont&) = delete;
  CellFont& operator=(const CellFont&) = delete;

  const CellFontKey& key() const { return key_; }
  // False when no face could be loaded: nothing is drawn in this font,
  // but its cells still advance.
  bool usable() const { return scaled_ != nullptr; }
  _cairo_scaled_font* scaled_font() const { return scaled_; }

  // A character the face lacks comes back as CellRoute::kShaped, so that
  // the shaper finds a font that has it.
  const CellGlyph& Lookup(char32_t c) {
    if (c > 0x10FFFF) c = 0xFFFD;
    const auto& page = pages_[c >> 8];
    if (page && (*page)[c & 0xFF].known) return (*page)[c & 0xFF];
    return Fill(c);
  }

  // Lookup, and for a missing character the fallback face that draws it
  // in its cells, if any (CellGlyph::fallback).
  const CellGlyph& WithFallback(char32_t c) {
    const CellGlyph& g = Lookup(c);
    if (!g.missing || g.fallback_known) return g;
    return FillFallback(c);
  }
  // Fallback face `k` (from 1) of WithFallback's answers.
  const FallbackFace& fallback(uint8_t k) const { return fallbacks_[k - 1u].face; }

  double size_pt() const { return key_.size / 10.0; }
  double cell_twips() const { return cell_twips_; }
  const std::string& family() const { return family_; }
  // The face's file and its index there; empty when none was found.
  const std::string& file() const { return file_; }
  int face_index() const { return face_index_; }
  // Bold was asked for and the family has none: the outlines are thickened.
  bool emboldened() const { return emboldened_; }
  bool bold() const { return key_.bold; }
  // The language the font's identifier or code page stands for ("ja",
  // "ko", "zh-cn", "zh-tw"), so that fallback picks matching glyphs; null
  // when neither says.
  const char* language() const;

 private:
  using Page = std::array<CellGlyph, 256>;
  const CellGlyph& Fill(char32_t c);
  const CellGlyph& FillFallback(char32_t c);

  struct Fallback {
    FallbackFace face;
    _cairo_font_face* cairo_face = nullptr;
    _cairo_scaled_font* scaled = nullptr;  // for its character map
    double cell_em = 0;                    // the width of its digit zero
  };
  // The faces fontconfig offers for the family, in its order, and those
  // of them opened so far (by their place there).
  void SortFallbacks();

  // For every glyph of the face, the lowest code point the face maps to
  // it; made when first needed.
  void MapGlyphsToCodePoints();

  CellFontKey key_;
  std::string family_;
  std::string file_;
  int face_index_ = 0;
  bool emboldened_ = false;
  std::vector<char32_t> lowest_code_point_;
  bool glyphs_mapped_ = false;
  double cell_twips_ = 0;
  _cairo_font_face* face_ = nullptr;
  _cairo_scaled_font* scaled_ = nullptr;
  std::vector<std::unique_ptr<Page>> pages_;
  bool fallbacks_sorted_ = false;
  _FcFontSet* sorted_ = nullptr;
  std::vector<FallbackFace> candidates_;
  std::vector<_FcCharSet*> candidate_charsets_;  // owned by sorted_; null: not for the grid
  std::vector<int> opened_;                      // by candidate: into fallbacks_; -1: not yet
  std::vector<Fallback> fallbacks_;
};

// The key of the font that local id `local_id` draws with: `binding` is
// what the filter bound to it (null: nothing yet), `face_name` a face
// tried before the binding's.
CellFontKey KeyOfLocalFont(uint16_t local_id, const FontBinding* binding,
                           const std::string& face_name);

// The fonts one sink has made, one for each key.
class CellFontCache {
 public:
  CellFont& Get(const CellFontKey& key);
  // Why the first font that could not be used was not; empty while every
  // font made draws. A page drawn without its font is blank, so a sink
  // whose fonts failed fails too.
  const std::string& failure() const { return failure_; }

 private:
  std::vector<std::unique_ptr<CellFont>> fonts_;
  std::string failure_;
};

}  // namespace kxv::bdt
