// A sink that keeps, of every page drawn into it, the keys of the units
// drawn (viewer/archive/unit_keys.h), one run after the other, as UTF-8.
// The filter's match rule compares the units of the file as they come,
// and every hit of a search text without control characters is a run of
// drawn units: the keys of a page hold those of each of its hits. Two
// overstrikes differ: a unit struck over by another (BS alone, not a
// struck style) counts as the one after it, so a move one cell back takes
// the unit before it out of the keys; and a unit struck over an
// underscore is drawn as that unit while the rule reads the underscore,
// so an underscore of a search text stands for any one unit of the keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bdt/include/kxv/page_sink.h"

namespace kxv::viewer {

class PageKeySink : public kxv::bdt::PageSink {
 public:
  // The pages ended since the last call, in order; they are handed over.
  std::vector<std::string> TakePages();
  // A page could not be kept for want of memory.
  bool lost() const { return lost_; }

  void BeginPage() override;
  void EndPage() override;
  void MoveBaseline(int32_t advance) override;
  void MoveInline(uint32_t inline_pos) override;
  void MoveToTabStop(uint32_t margin) override;
  void MoveBackCell(uint32_t margin) override;
  void WriteRun(std::u16string_view units, bool highlighted) override;
  void WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t style) override;

 private:
  std::u16string units_;
  // Units before this one came before a move of the drawing, and a move
  // back does not take them out: the rule never pairs them with a BS.
  std::size_t mark_ = 0;
  std::vector<std::string> pages_;
  bool open_ = false;
  bool lost_ = false;
};

}  // namespace kxv::viewer
