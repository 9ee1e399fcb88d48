#include "bdt/output/text_shaper.h"

#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bdt/output/cell_font.h"

namespace kxv::bdt {

namespace {

// Rewrites the glyph geometry of one item so that each cluster fills the
// cells of its characters; answers the horizontal scale to draw the item
// at so that no cluster overflows its cells and, with `widen`, the
// tightest fills them.
double FitClusters(PangoGlyphString* glyphs, const PangoItem* item,
                   const std::vector<uint32_t>& cell_of_byte, double cell, bool widen) {
  const int n = glyphs->num_glyphs;
  if (n == 0) return 1;
  std::vector<int> starts(glyphs->log_clusters, glyphs->log_clusters + n);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  auto span_of = [&](int start) {
    const auto next = std::upper_bound(starts.begin(), starts.end(), start);
    const int end = next == starts.end() ? item->length : *next;
    const uint32_t cells = cell_of_byte[item->offset + end] - cell_of_byte[item->offset + start];
    return cells * cell * PANGO_SCALE;
  };

  struct Cluster {
    int first, last;  // glyph indices
    double width, span;
  };
  std::vector<Cluster> clusters;
  for (int i = 0; i < n;) {
    Cluster c{i, i, 0, span_of(glyphs->log_clusters[i])};
    for (; i < n && glyphs->log_clusters[i] == glyphs->log_clusters[c.first]; ++i) {
      c.width += glyphs->glyphs[i].geometry.width;
      c.last = i;
    }
    clusters.push_back(c);
  }
  // Squeezed when a cluster is wider than its cells, else, to widen,
  // widened until the tightest fills them, as the grid's own faces are: a
  // reader that lays text out from the glyphs' own advances then finds no
  // gap between two characters (ideographs of a fallback face in their
  // two cells).
  double scale = 0;
  for (const auto& c : clusters) {
    if (c.span > 0 && c.width > 0 && (scale == 0 || c.span / c.width < scale)) {
      scale = c.span / c.width;
    }
  }
  if (scale == 0) scale = 1;
  if (!widen) scale = std::min(scale, 1.0);
  // Where the clusters so far end, unscaled, and the sum of the widths
  // that puts them there.
  double end = 0;
  int64_t pen = 0;
  for (const auto& c : clusters) {
    if (c.span <= 0) {
      // A mark with no base of its own: drawn over whatever comes next.
      for (int g = c.first; g <= c.last; ++g) glyphs->glyphs[g].geometry.width = 0;
      continue;
    }
    // Left in its cells, as the face's own glyphs are, so that every
    // character starts where its first cell does.
    end += c.span / scale;
    // Drawn on the screen or paper, each cluster is truncated to its
    // cells, as it always was; in a PDF its end is rounded.
    const auto target = widen ? static_cast<int64_t>(std::llround(end))
                              : pen + static_cast<int64_t>(c.width) +
                                    static_cast<int64_t>(c.span / scale - c.width);
    glyphs->glyphs[c.last].geometry.width +=
        static_cast<PangoGlyphUnit>(target - pen - static_cast<int64_t>(c.width));
    pen = target;
  }
  return scale;
}

}  // namespace

TextShaper::TextShaper()
    : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
  cairo_font_options_t* options = cairo_font_options_create();
  // Hinting would fit outlines and advances to the pixel grid, and the widths measured here would
  // then depend on the device.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  // At 72 dots per inch a point is one unit of cairo's user space.
  pango_cairo_context_set_resolution(context_, 72);
}

TextShaper::~TextShaper() { g_object_unref(context_); }

// Valid only during the callback: the glyphs are freed as soon as it returns, and the Pango item
// once all have been visited.
struct TextShaper::Item {
  PangoItem* item;
  PangoGlyphString* glyphs;
  double x;  // points from the text's first cell
  double scale;
};

void TextShaper::ForEachItem(const CellFont& font, std::string_view utf8,
                             const std::vector<uint32_t>& cell_of_byte, double cell, bool widen,
                             const std::function<void(const Item&)>& each) {
  if (utf8.empty()) return;
  const int length = static_cast<int>(utf8.size());
  PangoFontDescription* desc = pango_font_description_new();
  if (!font.family().empty()) pango_font_description_set_family(desc, font.family().c_str());
  pango_font_description_set_weight(desc, font.bold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(desc, font.size_pt() * PANGO_SCALE);
  pango_context_set_font_description(context_, desc);
  pango_context_set_language(context_, font.language() != nullptr
                                           ? pango_language_from_string(font.language())
                                           : pango_language_get_default());
  PangoAttrList* attrs = pango_attr_list_new();
  GList* items = pango_itemize_with_base_dir(context_, PANGO_DIRECTION_LTR, utf8.data(), 0, length,
                                             attrs, nullptr);
  GList* visual = pango_reorder_items(items);

  double item_x = 0;
  for (GList* l = visual; l != nullptr; l = l->next) {
    auto* item = static_cast<PangoItem*>(l->data);
    PangoGlyphString* glyphs = pango_glyph_string_new();
    pango_shape_full(utf8.data() + item->offset, item->length, utf8.data(), length, &item->analysis,
                     glyphs);
    const double scale = FitClusters(glyphs, item, cell_of_byte, cell, widen);
    each(Item{item, glyphs, item_x, scale});
    item_x += (cell_of_byte[item->offset + item->length] - cell_of_byte[item->offset]) * cell;
    pango_glyph_string_free(glyphs);
  }
  g_list_free(visual);
  g_list_free_full(items, [](gpointer item) { pango_item_free(static_cast<PangoItem*>(item)); });
  pango_attr_list_unref(attrs);
  pango_font_description_free(desc);
}

void TextShaper::Draw(cairo_t* cr, const CellFont& font, std::string_view utf8,
                      const std::vector<uint32_t>& cell_of_byte, double x, double baseline,
                      double cell) {
  ForEachItem(font, utf8, cell_of_byte, cell, false, [&](const Item& it) {
    cairo_save(cr);
    cairo_translate(cr, x + it.x, baseline);
    cairo_scale(cr, it.scale, 1);
    cairo_move_to(cr, 0, 0);
    PangoGlyphItem glyph_item{};
    glyph_item.item = it.item;
    glyph_item.glyphs = it.glyphs;
    pango_cairo_show_glyph_item(cr, utf8.data(), &glyph_item);
    cairo_restore(cr);
  });
}

void TextShaper::Shape(const CellFont& font, std::string_view utf8,
                       const std::vector<uint32_t>& cell_of_byte, double cell,
                       std::vector<ShapedItem>& items) {
  items.clear();
  ForEachItem(font, utf8, cell_of_byte, cell, true, [&](const Item& it) {
    PangoFont* pf = it.item->analysis.font;
    if (pf == nullptr || !PANGO_IS_FC_FONT(pf)) return;
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(pf));
    FcChar8* file = nullptr;
    if (pattern == nullptr || FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) {
      return;
    }
    ShapedItem out;
    out.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(pattern, FC_INDEX, 0, &out.index);
    FcBool embolden = FcFalse;
    FcPatternGetBool(pattern, FC_EMBOLDEN, 0, &embolden);
    out.embolden = embolden == FcTrue;
    double pixel_size = 0;
    out.size_pt = FcPatternGetDouble(pattern, FC_PIXEL_SIZE, 0, &pixel_size) == FcResultMatch &&
                          pixel_size > 0
                      ? pixel_size
                      : font.size_pt();
    out.x = it.x;
    out.scale = it.scale;
    out.begin = static_cast<uint32_t>(it.item->offset);
    out.end = static_cast<uint32_t>(it.item->offset + it.item->length);
    double pen = 0;
    for (int g = 0; g < it.glyphs->num_glyphs; ++g) {
      const PangoGlyphInfo& info = it.glyphs->glyphs[g];
      const double gx = pen + static_cast<double>(info.geometry.x_offset) / PANGO_SCALE;
      pen += static_cast<double>(info.geometry.width) / PANGO_SCALE;
      if (info.glyph == PANGO_GLYPH_EMPTY) continue;
      // A character no face has is shown as the face's missing glyph.
      const uint32_t glyph = (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0 ? 0 : info.glyph;
      out.glyphs.push_back({glyph, gx, static_cast<double>(info.geometry.y_offset) / PANGO_SCALE,
                            static_cast<double>(info.geometry.width) / PANGO_SCALE,
                            static_cast<uint32_t>(it.item->offset + it.glyphs->log_clusters[g])});
    }
    items.push_back(std::move(out));
  });
}

}  // namespace kxv::bdt
