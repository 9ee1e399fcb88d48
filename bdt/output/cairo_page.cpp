#include "bdt/output/cairo_page.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "bdt/include/kxv/code_points.h"
#include "bdt/output/cell_font.h"
#include "bdt/output/cell_metrics.h"
#include "bdt/output/page_fonts.h"
#include "bdt/output/page_pen.h"
#include "bdt/output/text_colors.h"
#include "bdt/output/text_shaper.h"

namespace kxv::bdt {

namespace {

// A yellow that stands out behind black text on white paper.
constexpr double kHighlight[3] = {1.0, 0.86, 0.0};

// A blank between two characters is drawn, so that the text taken from
// the page has its word breaks; a longer gap is left empty, which costs
// less than drawing it and reads the same.
bool LoneBlank(const std::vector<Placed>& placed, std::size_t k) {
  return k > 0 && k + 1 < placed.size() && placed[k - 1].route == CellRoute::kGlyph &&
         placed[k + 1].route == CellRoute::kGlyph;
}

void SetSource(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

}  // namespace

struct CairoPageSink::State {
  OutputOptions options;
  double pixels_per_point = 1;
  bool raster = false;
  bool text_layer = false;

  explicit State(const OutputOptions& o) : options(o), fonts(o.face_name) {}

  PageFonts fonts;
  TextShaper shaper;

  PagePen pen;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  const CellFont* cr_font = nullptr;  // the font the context holds
  bool page_open = false;
  RunColors colors;     // of the text attributes in force
  uint32_t source = 0;  // the colour the context draws in, 0xRRGGBB
  double scale = 1;     // of the open page
  // The paper in the page's own points: its size divided by the scale.
  double paper_width = 0;
  double paper_height = 0;
  bool finished = false;
  uint32_t pages = 0;
  std::vector<std::string> files;
  std::string error;

  // Reused by every run, so that drawing a run allocates nothing once
  // they have grown to the longest run.
  std::vector<Placed> placed;
  std::vector<cairo_glyph_t> glyphs;
  std::string glyph_text;  // the text of `glyphs`, when they carry it
  std::vector<cairo_text_cluster_t> clusters;
  bool with_text = false;  // the glyphs of this run carry their text
  std::string utf8;
  std::vector<uint32_t> cell_of_byte;

  // Draws `placed` from x0: glyphs of the face directly, the rest shaped.
  void DrawPlaced(CellFont& f, double x0, double baseline, double cell, bool shared);

  CellFont& Font() { return fonts.Current(); }
  void UseFont(const CellFont& f);
  void AddGlyph(const Placed& p, double x, double y);
  void FlushGlyphs();
  void Shape(CellFont& f, std::size_t first, std::size_t end, double x0, double baseline,
             double cell);
};

void CairoPageSink::State::UseFont(const CellFont& f) {
  if (cr_font == &f) return;
  FlushGlyphs();
  cairo_set_scaled_font(cr, f.scaled_font());
  cr_font = &f;
}

void CairoPageSink::State::AddGlyph(const Placed& p, double x, double y) {
  glyphs.push_back({p.glyph, x, y});
  if (!with_text) return;
  const auto bytes = static_cast<int>(AppendUtf8(glyph_text, p.c));
  clusters.push_back({bytes, 1});
}

void CairoPageSink::State::FlushGlyphs() {
  if (glyphs.empty()) return;
  if (with_text) {
    cairo_show_text_glyphs(cr, glyph_text.data(), static_cast<int>(glyph_text.size()),
                           glyphs.data(), static_cast<int>(glyphs.size()), clusters.data(),
                           static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
    glyph_text.clear();
    clusters.clear();
  } else {
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
  glyphs.clear();
}

void CairoPageSink::State::Shape(CellFont& f, std::size_t first, std::size_t end, double x0,
                                 double baseline, double cell) {
  FlushGlyphs();  // pango draws at once; what waits must come first
  utf8.clear();
  cell_of_byte.clear();
  const uint32_t base = placed[first].cell;
  for (std::size_t k = first; k < end; ++k) {
    if (placed[k].route == CellRoute::kInvisible) continue;
    const std::size_t bytes = AppendUtf8(utf8, placed[k].c);
    cell_of_byte.insert(cell_of_byte.end(), bytes, placed[k].cell - base);
  }
  cell_of_byte.push_back(placed[end - 1].cell + placed[end - 1].cells - base);
  shaper.Draw(cr, f, utf8, cell_of_byte, x0 + base * cell, baseline, cell);
  cr_font = nullptr;  // pango has set fonts of its own
}

CairoPageSink::CairoPageSink(const OutputOptions& options, double pixels_per_point, bool raster,
                             bool text_layer)
    : state_(std::make_unique<State>(options)) {
  state_->pixels_per_point = pixels_per_point;
  state_->raster = raster;
  state_->text_layer = text_layer;
}

CairoPageSink::~CairoPageSink() {
  if (state_->cr != nullptr) cairo_destroy(state_->cr);
}

const OutputOptions& CairoPageSink::options() const { return state_->options; }

void CairoPageSink::Fail(const std::string& message) {
  if (state_->error.empty()) state_->error = message;
}

bool CairoPageSink::failed() const { return !state_->error.empty(); }

void CairoPageSink::AddFile(const std::string& path) { state_->files.push_back(path); }

std::vector<std::string> CairoPageSink::Files() const { return state_->files; }

uint32_t CairoPageSink::PagesEmitted() const { return state_->pages; }

void CairoPageSink::BeginPage() {
  State& s = *state_;
  if (s.page_open) EndPage();
  if (s.finished || failed()) return;
  s.surface = OpenPageSurface(s.pages);
  if (s.surface == nullptr) return;
  s.cr = cairo_create(s.surface);
  if (s.raster) {
    cairo_scale(s.cr, s.pixels_per_point, s.pixels_per_point);
    cairo_set_source_rgb(s.cr, 1, 1, 1);
    cairo_paint(s.cr);
  }
  const double scale = s.options.page_scale ? s.options.page_scale(s.pages) : 1;
  s.scale = std::isfinite(scale) && scale > 0 ? scale : 1;
  if (s.scale != 1) cairo_scale(s.cr, s.scale, s.scale);
  s.paper_width = s.options.page_width_pt / s.scale;
  s.paper_height = s.options.page_height_pt / s.scale;
  cairo_set_source_rgb(s.cr, 0, 0, 0);
  s.source = 0;
  s.cr_font = nullptr;
  s.pen.Reset();
  s.page_open = true;
}

void CairoPageSink::EndPage() {
  State& s = *state_;
  if (!s.page_open) return;
  s.FlushGlyphs();
  s.page_open = false;
  const cairo_status_t status = cairo_status(s.cr);
  cairo_destroy(s.cr);
  s.cr = nullptr;
  s.cr_font = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) {
    Fail("could not draw page " + std::to_string(s.pages + 1) + ": " +
         cairo_status_to_string(status) + ". Please report this with the input file.");
  }
  ClosePageSurface(s.pages);
  if (!failed()) ++s.pages;
}

void CairoPageSink::SetPosition(uint32_t top, uint32_t left) { state_->pen.SetPosition(top, left); }

void CairoPageSink::MoveInline(uint32_t inline_pos) { state_->pen.MoveInline(inline_pos); }

void CairoPageSink::MoveBaseline(int32_t advance) {
  State& s = *state_;
  s.pen.MoveBaseline(advance, kCellAscent * s.Font().size_pt() * kTwipsPerPoint);
}

void CairoPageSink::MoveToTabStop(uint32_t margin) {
  State& s = *state_;
  bdt::MoveToTabStop(s.pen, s.Font(), margin, s.paper_width);
}

void CairoPageSink::MoveBackCell(uint32_t margin) {
  State& s = *state_;
  bdt::MoveBackCell(s.pen, s.Font(), margin);
}

void CairoPageSink::BindFont(const FontBinding& binding) { state_->fonts.Bind(binding); }

void CairoPageSink::SelectFont(uint16_t local_id) { state_->fonts.Select(local_id); }

void CairoPageSink::State::DrawPlaced(CellFont& f, double x0, double baseline, double cell,
                                      bool shared) {
  if (f.usable()) UseFont(f);
  // Text for every glyph costs time, so only runs that need it carry it.
  const bool run_with_text = shared && text_layer;
  if (run_with_text != with_text) FlushGlyphs();
  with_text = run_with_text;
  const double page_width = paper_width;
  for (std::size_t k = 0; k < placed.size();) {
    const Placed& p = placed[k];
    const double x = x0 + p.cell * cell;
    if (x >= page_width) break;
    if (p.route == CellRoute::kShaped) {
      std::size_t end = k + 1;
      while (end < placed.size() && placed[end].route == CellRoute::kShaped) ++end;
      FlushGlyphs();
      Shape(f, k, end, x0, baseline, cell);
      if (f.usable()) UseFont(f);
      k = end;
      continue;
    }
    if (p.route == CellRoute::kGlyph ||
        (p.route == CellRoute::kBlank && p.glyph != 0 && LoneBlank(placed, k))) {
      AddGlyph(p, x, baseline);
    }
    ++k;
  }
  // The glyphs wait for those of the next runs: cairo's cost is mostly per
  // call, and a page of runs in one font is then drawn in a call or two.
}

void CairoPageSink::SetTextAttributes(uint32_t attributes, uint32_t foreground,
                                      uint32_t background) {
  state_->colors = ColorsOf(attributes, foreground, background);
}

void CairoPageSink::WriteRun(std::u16string_view units, bool highlighted) {
  State& s = *state_;
  if (!s.page_open || units.empty()) return;
  CellFont& f = s.Font();
  const double cell = f.cell_twips() / kTwipsPerPoint;
  const double size = f.size_pt();
  const double x0 = s.pen.x() / kTwipsPerPoint;
  const double baseline = s.pen.Baseline(kCellAscent * size * kTwipsPerPoint) / kTwipsPerPoint;
  const Placement run = PlaceRun(units, f, s.placed);
  s.pen.Advance(run.cells * f.cell_twips());

  const double top = baseline - kCellAscent * size;
  const bool on_page =
      top < s.paper_height && baseline + kCellDescent * size > 0 && x0 < s.paper_width;
  if (!on_page || (run.cells == 0 && !run.shaped)) return;
  // Glyphs waiting in another colour are drawn in it first.
  if (s.colors.fill != s.source) s.FlushGlyphs();
  if (highlighted && run.cells > 0) {
    s.FlushGlyphs();  // the box goes over what was drawn before, under this run
    cairo_set_source_rgb(s.cr, kHighlight[0], kHighlight[1], kHighlight[2]);
    cairo_rectangle(s.cr, x0, top, run.cells * cell, size);
    cairo_fill(s.cr);
    s.source = ~0u;
  } else if (s.colors.box && run.cells > 0) {
    s.FlushGlyphs();
    SetSource(s.cr, s.colors.box_rgb);
    cairo_rectangle(s.cr, x0, top, run.cells * cell, size);
    cairo_fill(s.cr);
    s.source = ~0u;
  }
  if (s.colors.fill != s.source) {
    SetSource(s.cr, s.colors.fill);
    s.source = s.colors.fill;
  }
  if (run.right_to_left) {
    s.FlushGlyphs();
    // The whole run, so that the bidirectional order spans its words.
    s.Shape(f, 0, s.placed.size(), x0, baseline, cell);
  } else {
    s.DrawPlaced(f, x0, baseline, cell, run.shared);
  }
}

void CairoPageSink::WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t style) {
  State& s = *state_;
  if (!s.page_open || units.empty()) return;
  const double x0 = s.pen.x();
  const double cells = WriteStruck(s.fonts, s.pen, style, [&] { WriteRun(units, highlighted); });
  if ((style & kStruckUnderlined) == 0 || cells == 0) return;
  const CellFont& plain = s.Font();
  const double size = plain.size_pt();
  const double baseline = s.pen.Baseline(kCellAscent * size * kTwipsPerPoint) / kTwipsPerPoint;
  const double left = x0 / kTwipsPerPoint;
  if (left >= s.paper_width || baseline - kCellAscent * size >= s.paper_height) return;
  s.FlushGlyphs();
  cairo_rectangle(s.cr, left, baseline + kUnderlineBelow * size,
                  cells * plain.cell_twips() / kTwipsPerPoint, kUnderlineThickness * size);
  cairo_fill(s.cr);
}

void CairoPageSink::DrawBitImage(const BitImage& image) {
  State& s = *state_;
  if (!s.page_open) return;
  const double ascent = kCellAscent * s.Font().size_pt() * kTwipsPerPoint;
  const double left = s.pen.x() / kTwipsPerPoint;
  const double top = (s.pen.Baseline(ascent) - ascent) / kTwipsPerPoint;
  s.pen.Advance(image.width_twips());
  if (image.columns == 0 || image.column_pitch == 0 || image.dot_pitch == 0) return;
  if (left >= s.paper_width || top >= s.paper_height) return;
  // The dots as an alpha mask, one sample a dot, stretched over the image's
  // box without smoothing, so that each dot keeps its edges.
  const auto width = static_cast<int>(image.columns);
  const int height = image.dots;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    Fail("could not draw a bit image of " + std::to_string(width) +
         " columns: not enough memory. Close other programs and try again.");
    return;
  }
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  for (int row = 0; row < height; ++row) {
    unsigned char* line = data + static_cast<std::ptrdiff_t>(stride) * row;
    for (int column = 0; column < width; ++column) {
      line[column] = image.Dot(static_cast<uint32_t>(row), static_cast<uint32_t>(column)) ? 255 : 0;
    }
  }
  cairo_surface_mark_dirty(mask);
  s.FlushGlyphs();
  cairo_save(s.cr);
  cairo_translate(s.cr, left, top);
  cairo_scale(s.cr, image.column_pitch / kTwipsPerPoint, image.dot_pitch / kTwipsPerPoint);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_set_source_rgb(s.cr, 0, 0, 0);
  cairo_mask(s.cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_restore(s.cr);
  cairo_surface_destroy(mask);
  s.cr_font = nullptr;  // restored with the context's state
}

bool CairoPageSink::Finish(std::string* error) {
  State& s = *state_;
  if (!s.finished) {
    EndPage();
    s.finished = true;
    FinishOutput();
    if (s.error.empty()) s.error = s.fonts.failure();
  }
  if (failed()) {
    if (error != nullptr) *error = s.error;
    return false;
  }
  return true;
}

}  // namespace kxv::bdt
