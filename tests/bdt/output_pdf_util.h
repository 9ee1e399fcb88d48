// What the PDF tests share: options, drawing a document into a new PDF,
// the words of a page with their boxes, and a fixture that skips when
// poppler's tools are missing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "host/local_fonts.h"
#include "tests/bdt/output_driver.h"
#include "tests/bdt/output_tools.h"

namespace kxv::test {

inline bdt::OutputOptions PdfOptions(const std::string& path, double w = 612, double h = 792) {
  bdt::OutputOptions o;
  o.format = bdt::OutputFormat::kPdf;
  o.path = path;
  o.page_width_pt = w;
  o.page_height_pt = h;
  return o;
}

// Draws `pages` into a new output of `options`; the test fails when it
// cannot be opened or finished.
inline void Draw(const bdt::OutputOptions& options, const std::vector<std::u16string>& pages,
                 uint16_t local_id = 5, uint16_t font_id = 416, const PageLayout& layout = {}) {
  std::string error;
  auto sink = bdt::OpenOutput(options, &error);
  ASSERT_NE(sink, nullptr) << error;
  {
    OutputDriver d(sink.get());
    d.BindFonts(font_id);
    d.DrawDocument(pages, local_id, layout);
  }
  ASSERT_TRUE(sink->Finish(&error)) << error;
  EXPECT_EQ(sink->PagesEmitted(), pages.size());
}

// The width of a cell in points of a pitched local font (ids 1 to 6).
inline double PitchPt(uint16_t local_id) { return 72.0 / kxv::FindLocalFont(local_id)->pitch; }

struct Word {
  double x_min, y_min, x_max, y_max;
  std::string text;
};

// The words of page `page` with their boxes, as pdftotext -bbox gives them.
inline std::vector<Word> Words(const std::string& pdf, int page) {
  std::vector<Word> words;
  const auto html = RunTool("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                            std::to_string(page) + " " + Quote(pdf) + " -");
  if (!html) return words;
  static const std::regex re(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
      "([^<]*)</word>");
  for (std::sregex_iterator it(html->begin(), html->end(), re), end; it != end; ++it) {
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                     std::stod((*it)[4]), (*it)[5]});
  }
  // Line by line, left to right, whatever order pdftotext reads them in.
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::lround(a.y_min) != std::lround(b.y_min) ? a.y_min < b.y_min : a.x_min < b.x_min;
  });
  return words;
}

class OutputPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("pdfinfo") || !HaveTool("pdftotext") || !HaveTool("pdffonts")) {
      GTEST_SKIP() << "poppler-utils is not installed";
    }
  }
  ScratchDir dir;
};

}  // namespace kxv::test
