// A sink that keeps, of the pages drawn into it, every line that holds a
// highlighted run: its page, its number within the page and its text,
// with the hits on it. A line ends where the drawing moves down to the
// next one, and at the page's end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bdt/include/kxv/page_sink.h"

namespace kxv::viewer {

struct LineHit {
  std::string text;     // UTF-8, the file's own units
  uint32_t column = 0;  // UTF-16 units before it on its line
};

struct HitLine {
  uint32_t page = 0;  // from 0
  uint32_t line = 0;  // from 1, within its page
  std::string text;   // UTF-8, the whole line as drawn
  std::vector<LineHit> hits;
};

class LineHitCollector : public kxv::bdt::PageSink {
 public:
  // The next page begun is `page` (from 0); the ones after it follow.
  void set_next_page(uint32_t page) { next_page_ = page; }
  const std::vector<HitLine>& lines() const { return lines_; }
  // A line could not be kept for want of memory.
  bool lost() const { return lost_; }
  // The units one hit shows. Overstruck text draws a hit in several runs
  // (a struck run, a plain one, a struck one); the runs that follow one
  // another on a line make one hit until it shows that many. 0: each run
  // is a hit.
  void set_hit_units(std::size_t units) { hit_units_ = units; }

  void BeginPage() override;
  void EndPage() override;
  void MoveBaseline(int32_t advance) override;
  void WriteRun(std::u16string_view units, bool highlighted) override;

 private:
  void EndLine();

  uint32_t page_ = 0;
  uint32_t next_page_ = 0;
  uint32_t line_ = 1;
  std::u16string text_;
  std::vector<LineHit> hits_;
  std::vector<HitLine> lines_;
  bool lost_ = false;
  std::size_t hit_units_ = 0;
  std::size_t open_units_ = 0;  // shown so far by the last hit, while it wants more
  std::size_t open_end_ = 0;    // where on the line the last hit's runs end
};

}  // namespace kxv::viewer
