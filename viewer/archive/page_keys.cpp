/*
 * Gathers the units drawn on a page and turns them into keys when the page ends. A failure only
 * sets a flag, which stays set, so the caller has to ask lost() after drawing.
 */
#include "viewer/archive/page_keys.h"

#include "viewer/archive/unit_keys.h"

namespace kxv::viewer {

// Called from inside the filter's drawing: nothing may unwind through it.

std::vector<std::string> PageKeySink::TakePages() {
  std::vector<std::string> pages;
  pages.swap(pages_);
  return pages;
}

void PageKeySink::BeginPage() {
  // A page still open is ended first, so its units are kept.
  if (open_) EndPage();
  open_ = true;
  units_.clear();
  mark_ = 0;
}

void PageKeySink::MoveBaseline(int32_t /*advance*/) { mark_ = units_.size(); }
void PageKeySink::MoveInline(uint32_t /*inline_pos*/) { mark_ = units_.size(); }
void PageKeySink::MoveToTabStop(uint32_t /*margin*/) { mark_ = units_.size(); }

void PageKeySink::MoveBackCell(uint32_t /*margin*/) {
  // With "ab" drawn and `mark_` at 1, one move back drops b and a second drops nothing.
  if (units_.size() > mark_) units_.pop_back();
}

void PageKeySink::EndPage() {
  if (!open_) return;
  open_ = false;
  try {
    pages_.push_back(UnitKeys::Get().KeysUtf8(units_));
  } catch (...) {
    lost_ = true;
  }
  units_.clear();
  mark_ = 0;
}

void PageKeySink::WriteRun(std::u16string_view units, bool /*highlighted*/) {
  try {
    units_.append(units);
  } catch (...) {
    lost_ = true;
  }
}

void PageKeySink::WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t /*style*/) {
  WriteRun(units, highlighted);
}

}  // namespace kxv::viewer
