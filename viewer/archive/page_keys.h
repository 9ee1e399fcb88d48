// A sink that keeps, of every page drawn into it, the keys of the units
// drawn (viewer/archive/unit_keys.h), one run after the other, as UTF-8.
// The filter's match rule compares the units of the file as they come,
// and every hit of a search text without control characters is a run of
// drawn units: the keys of a page hold those of each of its hits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bdt/output/page_sink.h"

namespace kxv::viewer {

class PageKeySink : public kxv::bdt::PageSink {
 public:
  // The pages ended since the last call, in order; they are handed over.
  std::vector<std::string> TakePages();
  // A page could not be kept for want of memory.
  bool lost() const { return lost_; }

  void BeginPage() override;
  void EndPage() override;
  void WriteRun(std::u16string_view units, bool highlighted) override;
  void WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t style) override;

 private:
  std::u16string units_;
  std::vector<std::string> pages_;
  bool open_ = false;
  bool lost_ = false;
};

}  // namespace kxv::viewer
