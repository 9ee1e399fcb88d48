/*
 * Rebuilds each drawn line's text from its runs and keeps the line when it holds a hit. Runs add
 * to the current line until the baseline moves or the page ends. EndLine then stores it and starts
 * afresh.
 */
#include "viewer/output/line_hits.h"

#include "viewer/common/utf.h"

namespace kxv::viewer {

// Called from inside the filter's drawing: nothing may unwind through it.

void LineHitCollector::BeginPage() {
  page_ = next_page_++;
  line_ = 1;
  text_.clear();
  hits_.clear();
  open_units_ = 0;
}

void LineHitCollector::EndPage() { EndLine(); }

void LineHitCollector::MoveBaseline(int32_t advance) {
  if (advance == 0) return;
  EndLine();
  ++line_;
}

void LineHitCollector::WriteRun(std::u16string_view units, bool highlighted) {
  try {
    if (highlighted) {
      const bool more_of_last = !hits_.empty() && open_units_ > 0 && open_end_ == text_.size();
      if (more_of_last) {
        hits_.back().text += Utf16ToUtf8(units);
        open_units_ += units.size();
      } else {
        hits_.push_back({Utf16ToUtf8(units), static_cast<uint32_t>(text_.size())});
        open_units_ = units.size();
      }
      // With 5 units to a hit, runs of 2, 1 and 2 count up to 5 and close it; with 0, each run
      // closes at once.
      if (open_units_ >= hit_units_) open_units_ = 0;
      open_end_ = text_.size() + units.size();
    }
    text_.append(units);
  } catch (...) {
    lost_ = true;
  }
}

void LineHitCollector::EndLine() {
  try {
    if (!hits_.empty()) lines_.push_back({page_, line_, Utf16ToUtf8(text_), std::move(hits_)});
  } catch (...) {
    lost_ = true;
  }
  hits_.clear();
  text_.clear();
  open_units_ = 0;
}

}  // namespace kxv::viewer
