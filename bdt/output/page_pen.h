// Where the next run starts on a page, in twips from the page's top left
// corner. The start position names the top of the first line's cell; the
// baseline under it is known only once the line's font is, so it is
// settled by the first run or move down a line after the start position.
#pragma once

#include <cstdint>

namespace kxv::bdt {

class PagePen {
 public:
  // A new page: the start position is the corner until one is set.
  void Reset() { *this = PagePen(); }

  void SetPosition(uint32_t top, uint32_t left) {
    top_ = top;
    x_ = left;
    pending_ = true;
  }
  void MoveInline(uint32_t inline_pos) { x_ = inline_pos; }
  // Down by `advance` (up when negative). `ascent` settles a pending
  // first baseline: the distance from the cell's top to its baseline.
  void MoveBaseline(int32_t advance, double ascent) {
    Settle(ascent);
    baseline_ += advance;
  }
  double Baseline(double ascent) {
    Settle(ascent);
    return baseline_;
  }
  double x() const { return x_; }
  void Advance(double twips) { x_ += twips; }

 private:
  void Settle(double ascent) {
    if (pending_) {
      baseline_ = top_ + ascent;
      pending_ = false;
    }
  }

  double top_ = 0;
  double x_ = 0;
  double baseline_ = 0;
  bool pending_ = true;
};

}  // namespace kxv::bdt
