// A sink that keeps the highlighted runs of the pages drawn into it:
// every hit of the search text, with its page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bdt/include/kxv/page_sink.h"

namespace kxv::viewer {

struct DrawnHit {
  uint32_t page = 0;  // from 0
  std::string text;   // UTF-8, as the file has it
};

class HitCollector : public kxv::bdt::PageSink {
 public:
  // The next page begun is `page` (from 0); the ones after it follow.
  void set_next_page(uint32_t page) { next_page_ = page; }
  const std::vector<DrawnHit>& hits() const { return hits_; }
  // A hit could not be kept for want of memory.
  bool lost() const { return lost_; }

  void BeginPage() override { page_ = next_page_++; }
  void WriteRun(std::u16string_view units, bool highlighted) override;

 private:
  uint32_t page_ = 0;
  uint32_t next_page_ = 0;
  std::vector<DrawnHit> hits_;
  bool lost_ = false;
};

}  // namespace kxv::viewer
