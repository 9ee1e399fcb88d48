/*
 * Records the text runs drawn on an open page as UTF-8 with their place and size in points, while
 * handing the drawing calls on to a second sink if there is one. A pen follows the position calls
 * in twips and WriteRun reads it, so position and font calls must come before the run they affect.
 * Fonts are chosen on first need and kept for reuse.
 */
#include "viewer/serve/text_layer_sink.h"

#include "bdt/cell_metrics.h"
#include "bdt/code_points.h"
#include "bdt/font_faces.h"

namespace kxv::viewer::serve {

using kxv::bdt::kCellAscent;
using kxv::bdt::kTwipsPerPoint;

TextLayerSink::TextLayerSink(std::string face_name) : face_name_(std::move(face_name)) {
  kxv::bdt::LoadFontConfiguration();
}

TextLayerSink::~TextLayerSink() = default;

// The font is chosen as the picture's sinks choose it, so that a run's
// cells are as wide here as in the picture.
kxv::bdt::CellFont& TextLayerSink::Font() {
  // Null means the choice is stale: BindFont and SelectFont clear it, and the next use looks
  // again.
  if (font_ != nullptr) return *font_;
  kxv::bdt::CellFontKey key;
  // An id beyond the table or never bound leaves null here, and the key is then built from the
  // id's defaults.
  const kxv::bdt::FontBinding* b =
      font_id_ < bindings_.size() && bindings_[font_id_] ? &*bindings_[font_id_] : nullptr;
  key.families.push_back(face_name_);
  if (b != nullptr) {
    std::string face;
    kxv::bdt::AppendUtf16AsUtf8(face, b->face);
    key.families.push_back(std::move(face));
    key.font_id = b->font_id;
    key.code_page = b->code_page;
  }
  key.size = b != nullptr && b->size != 0 ? b->size : kxv::bdt::DefaultSizeOfLocalId(font_id_);
  key.pitch = kxv::bdt::PitchOfLocalId(font_id_);
  key.bold = kxv::bdt::IsEmphasisedLocalId(font_id_);
  // Equal keys share one font. The list holds pointers, so font_ stays valid when the list grows.
  for (const auto& f : fonts_) {
    if (f->key() == key) return *(font_ = f.get());
  }
  fonts_.push_back(std::make_unique<kxv::bdt::CellFont>(key));
  return *(font_ = fonts_.back().get());
}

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
  pen_.Reset();
  page_open_ = true;
  if (target_ != nullptr) target_->BeginPage();
}

void TextLayerSink::EndPage() {
  page_open_ = false;
  if (target_ != nullptr) target_->EndPage();
}

void TextLayerSink::SetPosition(uint32_t top, uint32_t left) {
  pen_.SetPosition(top, left);
  if (target_ != nullptr) target_->SetPosition(top, left);
}

void TextLayerSink::MoveInline(uint32_t inline_pos) {
  pen_.MoveInline(inline_pos);
  if (target_ != nullptr) target_->MoveInline(inline_pos);
}

void TextLayerSink::MoveBaseline(int32_t advance) {
  // The pen takes the ascent in twips, so this call may already choose the font.
  pen_.MoveBaseline(advance, kCellAscent * Font().size_pt() * kTwipsPerPoint);
  if (target_ != nullptr) target_->MoveBaseline(advance);
}

void TextLayerSink::SetSpaceIncrement(int32_t value) {
  if (target_ != nullptr) target_->SetSpaceIncrement(value);
}

void TextLayerSink::SetCharAdjustment(int32_t value) {
  if (target_ != nullptr) target_->SetCharAdjustment(value);
}

void TextLayerSink::SetTextColor(uint32_t color) {
  if (target_ != nullptr) target_->SetTextColor(color);
}

void TextLayerSink::SetTextOrientation(int32_t orientation, int32_t angle) {
  if (target_ != nullptr) target_->SetTextOrientation(orientation, angle);
}

void TextLayerSink::BindFont(const kxv::bdt::FontBinding& binding) {
  if (binding.local_id < bindings_.size()) {
    bindings_[binding.local_id] = binding;
    // Only a new binding for the selected id makes the cached font stale; others are read when
    // selected.
    if (binding.local_id == font_id_) font_ = nullptr;
  }
  if (target_ != nullptr) target_->BindFont(binding);
}

void TextLayerSink::SelectFont(uint16_t local_id) {
  if (local_id != font_id_) {
    font_id_ = local_id;
    font_ = nullptr;
  }
  if (target_ != nullptr) target_->SelectFont(local_id);
}

void TextLayerSink::WriteRun(std::u16string_view units, bool highlighted) {
  // Handed on before the checks, so the target also gets runs that are empty or outside a page.
  if (target_ != nullptr) target_->WriteRun(units, highlighted);
  if (!page_open_ || units.empty()) return;
  kxv::bdt::CellFont& f = Font();
  const double size = f.size_pt();
  TextRun run;
  run.x = pen_.x() / kTwipsPerPoint;
  run.baseline = pen_.Baseline(kCellAscent * size * kTwipsPerPoint) / kTwipsPerPoint;
  run.top = run.baseline - kCellAscent * size;
  run.height = size;
  run.highlighted = highlighted;
  uint32_t cells = 0;
  // A surrogate pair is two units but one code point, so the index moves by what was decoded.
  for (std::size_t i = 0; i < units.size();) {
    const kxv::bdt::CodePoint cp = kxv::bdt::CodePointAt(units, i);
    i += cp.units;
    cells += f.Lookup(cp.value).cells;
  }
  // With 3 cells of 120 twips the pen moves 360 and the width is 18 points.
  pen_.Advance(cells * f.cell_twips());
  run.width = cells * f.cell_twips() / kTwipsPerPoint;
  // A run that fills no cells has no width and is not recorded.
  if (cells == 0) return;
  kxv::bdt::AppendUtf16AsUtf8(run.text, units);
  runs_.push_back(std::move(run));
}

}  // namespace kxv::viewer::serve
