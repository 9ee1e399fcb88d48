// Five small pages, one of them empty, for the tests that draw a document
// in parts and put the parts together: the options of their sinks and a
// draw of a range of the pages.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bdt/include/kxv/output_formats.h"
#include "tests/bdt/output_driver.h"

namespace kxv::test {

inline const std::vector<std::u16string> kJoinPages = {
    u"first page\nwith \x02a hit\x03\n",
    u"second page \u00C4\u0416\u65E5\n",
    u"third page\n\n\nlower down\n",
    u"",
    u"fifth page\n",
};

inline kxv::bdt::OutputOptions JoinOptions(const kxv::bdt::OutputWriter& w,
                                           const std::string& path) {
  kxv::bdt::OutputOptions o;
  o.format = w.format;
  o.path = path;
  o.page_path = [path](uint32_t n) { return path + "-" + std::to_string(n); };
  o.page_width_pt = 300;
  o.page_height_pt = 200;
  o.title = "joined";
  return o;
}

// Pages [begin, end) of kJoinPages through one sink of `o`.
inline void DrawJoinPages(const kxv::bdt::OutputOptions& o, std::size_t begin, std::size_t end) {
  std::string error;
  auto sink = kxv::bdt::OpenOutput(o, &error);
  ASSERT_NE(sink, nullptr) << error;
  {
    OutputDriver driver(sink.get());
    driver.BindFonts();
    driver.DrawDocument({kJoinPages.begin() + static_cast<std::ptrdiff_t>(begin),
                         kJoinPages.begin() + static_cast<std::ptrdiff_t>(end)});
  }
  ASSERT_TRUE(sink->Finish(&error)) << error;
}

}  // namespace kxv::test
