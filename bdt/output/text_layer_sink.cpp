#include "bdt/include/kxv/text_layer_sink.h"

#include <cmath>
#include <limits>
#include <memory>

#include "bdt/include/kxv/code_points.h"
#include "bdt/output/cell_metrics.h"
#include "bdt/output/font_faces.h"
#include "bdt/output/page_fonts.h"
#include "bdt/output/page_pen.h"

namespace kxv::bdt {

// What the sink keeps of the drawing's grid: the fonts bound and the pen.
struct TextLayerSink::Grid {
  explicit Grid(std::string face_name) : fonts(std::move(face_name)) {}
  PageFonts fonts;
  PagePen pen;
  double step = 0;  // see TextRun::step
  std::u16string blanks;
};

TextLayerSink::TextLayerSink(std::string face_name)
    : grid_(std::make_unique<Grid>(std::move(face_name))) {
  LoadFontConfiguration();
}

TextLayerSink::~TextLayerSink() = default;

// The font is chosen as the picture's sinks choose it, so that a run's
// cells are as wide here as in the picture.
CellFont& TextLayerSink::Font() { return grid_->fonts.Current(); }

void TextLayerSink::Imaging(bool on) {
  if (target_ != nullptr) target_->Imaging(on);
}

void TextLayerSink::BeginDocument() {
  if (target_ != nullptr) target_->BeginDocument();
}

void TextLayerSink::EndDocument() {
  if (target_ != nullptr) target_->EndDocument();
}

void TextLayerSink::BeginPage() {
  grid_->pen.Reset();
  grid_->step = 0;
  page_open_ = true;
  if (target_ != nullptr) target_->BeginPage();
}

void TextLayerSink::EndPage() {
  page_open_ = false;
  if (target_ != nullptr) target_->EndPage();
}

void TextLayerSink::SetPosition(uint32_t top, uint32_t left) {
  grid_->pen.SetPosition(top, left);
  if (target_ != nullptr) target_->SetPosition(top, left);
}

void TextLayerSink::MoveInline(uint32_t inline_pos) {
  grid_->pen.MoveInline(inline_pos);
  if (target_ != nullptr) target_->MoveInline(inline_pos);
}

void TextLayerSink::MoveBaseline(int32_t advance) {
  grid_->pen.MoveBaseline(advance, kCellAscent * Font().size_pt() * kTwipsPerPoint);
  if (advance > 0) grid_->step = advance / kTwipsPerPoint;
  if (target_ != nullptr) target_->MoveBaseline(advance);
}

// Tabs go to their next stop whatever the paper: the page is drawn at a
// scale that holds what they reach. The cells a tab jumps over are a run
// of blanks, so that a line copies with its columns.
void TextLayerSink::MoveToTabStop(uint32_t margin) {
  PagePen& pen = grid_->pen;
  const double from = pen.x();
  bdt::MoveToTabStop(pen, Font(), margin, std::numeric_limits<double>::infinity());
  if (target_ != nullptr) target_->MoveToTabStop(margin);
  const double to = pen.x();
  const double cell = Font().cell_twips();
  if (cell <= 0 || to <= from) return;
  const double cells = std::floor((to - from) / cell + 1e-6);
  if (cells < 1 || cells > 1024) return;
  grid_->blanks.assign(static_cast<std::size_t>(cells), u' ');
  pen.Advance(-cells * cell);
  Record(grid_->blanks, false);
  pen.Advance(to - pen.x());
}

void TextLayerSink::MoveBackCell(uint32_t margin) {
  bdt::MoveBackCell(grid_->pen, Font(), margin);
  if (target_ != nullptr) target_->MoveBackCell(margin);
}

void TextLayerSink::SetSpaceIncrement(int32_t value) {
  if (target_ != nullptr) target_->SetSpaceIncrement(value);
}

void TextLayerSink::SetCharAdjustment(int32_t value) {
  if (target_ != nullptr) target_->SetCharAdjustment(value);
}

void TextLayerSink::SetTextAttributes(uint32_t attributes, uint32_t foreground,
                                      uint32_t background) {
  if (target_ != nullptr) target_->SetTextAttributes(attributes, foreground, background);
}

void TextLayerSink::SetTextColor(uint32_t color) {
  if (target_ != nullptr) target_->SetTextColor(color);
}

void TextLayerSink::SetTextOrientation(int32_t orientation, int32_t angle) {
  if (target_ != nullptr) target_->SetTextOrientation(orientation, angle);
}

void TextLayerSink::BindFont(const FontBinding& binding) {
  grid_->fonts.Bind(binding);
  if (target_ != nullptr) target_->BindFont(binding);
}

void TextLayerSink::SelectFont(uint16_t local_id) {
  grid_->fonts.Select(local_id);
  if (target_ != nullptr) target_->SelectFont(local_id);
}

void TextLayerSink::WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t style) {
  if (target_ != nullptr) target_->WriteStruckRun(units, highlighted, style);
  Record(units, highlighted);
}

void TextLayerSink::DrawBitImage(const BitImage& image) {
  if (page_open_) grid_->pen.Advance(image.width_twips());
  if (target_ != nullptr) target_->DrawBitImage(image);
}

void TextLayerSink::WriteRun(std::u16string_view units, bool highlighted) {
  if (target_ != nullptr) target_->WriteRun(units, highlighted);
  Record(units, highlighted);
}

// A struck run keeps the cells of the font in force, bold or not, as a
// plain run does.
void TextLayerSink::Record(std::u16string_view units, bool highlighted) {
  if (!page_open_ || units.empty()) return;
  CellFont& f = Font();
  const double size = f.size_pt();
  TextRun run;
  run.x = grid_->pen.x() / kTwipsPerPoint;
  run.baseline = grid_->pen.Baseline(kCellAscent * size * kTwipsPerPoint) / kTwipsPerPoint;
  run.top = run.baseline - kCellAscent * size;
  run.height = size;
  run.highlighted = highlighted;
  run.step = grid_->step;
  uint32_t cells = 0;
  for (std::size_t i = 0; i < units.size();) {
    const CodePoint cp = CodePointAt(units, i);
    i += cp.units;
    cells += f.Lookup(cp.value).cells;
  }
  grid_->pen.Advance(cells * f.cell_twips());
  run.width = cells * f.cell_twips() / kTwipsPerPoint;
  if (cells == 0) return;
  AppendUtf16AsUtf8(run.text, units);
  runs_.push_back(std::move(run));
}

}  // namespace kxv::bdt
