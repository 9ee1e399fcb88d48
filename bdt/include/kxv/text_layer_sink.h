// The text of a drawn page with the place of every run, for a layer of
// selectable text over the page's picture and for the boxes of the hits.
// It passes every call on to another sink (which draws the picture), so
// that one drawing gives both. Positions follow the drawing's grid: a run
// starts at the pen and takes as many cells as its characters do.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bdt/include/kxv/page_sink.h"

namespace kxv::bdt {

class CellFont;

// In points from the page's top left corner.
struct TextRun {
  double x = 0;
  double top = 0;  // of the line's cell
  double width = 0;
  double height = 0;  // the font's size
  double baseline = 0;
  std::string text;  // UTF-8
  bool highlighted = false;
  // The last move down a line before it on its page, in points (0: none),
  // so that a reader of the runs can tell how many lines lie between two.
  double step = 0;
};

class TextLayerSink final : public PageSink {
 public:
  // `face_name` is tried first for every font, as the picture's sinks do.
  explicit TextLayerSink(std::string face_name);
  ~TextLayerSink() override;

  // Where the calls go on to; may be null.
  void set_target(PageSink* target) { target_ = target; }
  // Forgets the runs recorded so far.
  void Clear() { runs_.clear(); }
  // The runs of the pages drawn since Clear, in drawing order.
  const std::vector<TextRun>& runs() const { return runs_; }

  void Imaging(bool on) override;
  void BeginDocument() override;
  void EndDocument() override;
  void BeginPage() override;
  void EndPage() override;
  void SetPosition(uint32_t top, uint32_t left) override;
  void MoveInline(uint32_t inline_pos) override;
  void MoveBaseline(int32_t advance) override;
  void MoveToTabStop(uint32_t margin) override;
  void MoveBackCell(uint32_t margin) override;
  void SetSpaceIncrement(int32_t value) override;
  void SetCharAdjustment(int32_t value) override;
  void SetTextColor(uint32_t color) override;
  void SetTextAttributes(uint32_t attributes, uint32_t foreground, uint32_t background) override;
  void SetTextOrientation(int32_t orientation, int32_t angle) override;
  void BindFont(const FontBinding& binding) override;
  void SelectFont(uint16_t local_id) override;
  void WriteRun(std::u16string_view units, bool highlighted) override;
  void WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t style) override;
  // Handed on; the runs after it on its line stand after it.
  void DrawBitImage(const BitImage& image) override;

 private:
  CellFont& Font();
  void Record(std::u16string_view units, bool highlighted);

  PageSink* target_ = nullptr;
  struct Grid;
  std::unique_ptr<Grid> grid_;
  bool page_open_ = false;
  std::vector<TextRun> runs_;
};

}  // namespace kxv::bdt
