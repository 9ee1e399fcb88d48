// The drawing shared by the SVG and PNG sinks: pages on cairo
// surfaces, the pen, the fonts on the printer's grid and the runs. A
// derived sink only supplies the surface of each page and writes it out.
//
// Runs are drawn from the pen on: each character in its cells (see
// bdt/cell_metrics.h), highlighted runs over a yellow box as tall as the
// line's cell. Characters whose cell starts beyond the right page edge,
// and lines wholly above or below the page, are not drawn: the text is
// clipped, never wrapped. Each page is drawn at the scale the options'
// page_scale gives it, about the paper's top left corner, and clipped at
// the paper's edges as they fall in the scaled drawing. A tab moves the pen
// to the next stop of every 8 cells of the font in force from the margin,
// or one cell where no stop is left before the right paper edge; a move one
// cell back stops at the margin, and what follows is drawn over the cell. A
// run struck over itself is drawn once in the bold face of its font, one
// struck over an underscore with a line under its cells. Space increments,
// character adjustments, text colours and orientations are accepted and
// change nothing. A bit image is drawn as black dots, each a box of its
// column and dot pitch, from the top of the line's cell; the pen goes on
// after it. Text attributes colour the glyphs and put a box of the
// background's colour under their cells. Calls outside a page draw
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"

struct _cairo_surface;

namespace kxv::bdt {

class CairoPageSink : public OutputSink {
 public:
  ~CairoPageSink() override;

  void BeginPage() override;
  void EndPage() override;
  void SetPosition(uint32_t top, uint32_t left) override;
  void MoveInline(uint32_t inline_pos) override;
  void MoveBaseline(int32_t advance) override;
  void MoveToTabStop(uint32_t margin) override;
  void MoveBackCell(uint32_t margin) override;
  void BindFont(const FontBinding& binding) override;
  void SelectFont(uint16_t local_id) override;
  void SetTextAttributes(uint32_t attributes, uint32_t foreground, uint32_t background) override;
  void WriteRun(std::u16string_view units, bool highlighted) override;
  void WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t style) override;
  void DrawBitImage(const BitImage& image) override;

  // Closes a page left open, then the output.
  bool Finish(std::string* error) final;
  std::vector<std::string> Files() const final;
  uint32_t PagesEmitted() const final;

 protected:
  // `pixels_per_point` scales the drawing for raster output, whose pages
  // are painted white first. With `text_layer`, glyphs carry their text
  // wherever the face alone would not tell it.
  CairoPageSink(const OutputOptions& options, double pixels_per_point, bool raster,
                bool text_layer);

  // The surface for the n-th page (from 0), owned by the derived sink; null
  // after a Fail.
  virtual _cairo_surface* OpenPageSurface(uint32_t n) = 0;
  // The n-th page is drawn and no context holds its surface any more.
  virtual void ClosePageSurface(uint32_t n) = 0;
  // After the last page.
  virtual void FinishOutput() = 0;

  const OutputOptions& options() const;
  // Keeps the first message; nothing more is drawn after it.
  void Fail(const std::string& message);
  bool failed() const;
  void AddFile(const std::string& path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kxv::bdt
