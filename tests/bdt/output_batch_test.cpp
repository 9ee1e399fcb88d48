// Runs whose glyphs are drawn together, several runs to one call: each run
// keeps its own font and its cells, and a highlight box drawn between runs
// lies under its run's glyphs and over nothing drawn before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/bdt/output_pdf_util.h"

namespace kxv::test {
namespace {

struct LineRun {
  uint16_t local_id;
  std::u16string text;
  bool highlighted;
};

// One line of runs, each after selecting its font; the x of each run's
// first cell in points, from a left margin of 36 pt.
std::vector<double> DrawLine(HBdt h, const std::vector<LineRun>& runs) {
  std::vector<double> starts;
  double x = 36;
  BDT_PAG_Begin(h, 0);
  BDT_PPS_SetPos(h, 720, 720);
  for (const LineRun& r : runs) {
    BDT_FNT_SCFL(h, r.local_id);
    starts.push_back(x);
    const auto n = static_cast<uint16_t>(r.text.size());
    if (r.highlighted) {
      BDT_PTX_WriteHilited(h, r.text.data(), n, 0);
    } else {
      BDT_PTX_Write(h, r.text.data(), n, 0);
    }
    x += static_cast<double>(r.text.size()) * PitchPt(r.local_id);
  }
  BDT_PAG_End(h);
  return starts;
}

class OutputBatch : public OutputPdf {};

TEST_F(OutputBatch, EachRunKeepsItsFontAndCellsAndTheBoxLiesUnderItsRun) {
  const std::vector<LineRun> runs = {
      {5, u"AAAA ", false}, {1, u"BBBB ", false}, {1, u"CC", true},
      {3, u" DDDD", false}, {3, u" EE", true},    {6, u" FFFF", false},
  };
  ScratchDir dir;
  const std::string pdf = dir.File("batch.pdf");
  std::string error;
  auto sink = bdt::OpenOutput(PdfOptions(pdf), &error);
  ASSERT_NE(sink, nullptr) << error;
  std::vector<double> starts;
  {
    OutputDriver d(sink.get());
    d.BindFonts();
    BDT_DOC_Begin(d.h());
    starts = DrawLine(d.h(), runs);
    BDT_DOC_End(d.h());
  }
  ASSERT_TRUE(sink->Finish(&error)) << error;

  std::vector<Word> words = Words(pdf, 1);
  // One line in several sizes: in the order of the line.
  std::sort(words.begin(), words.end(),
            [](const Word& x, const Word& y) { return x.x_min < y.x_min; });
  struct Expected {
    const char* text;
    double x;      // where the word begins: after a run's leading blank
    double width;  // its cells at the pitch of its run's font
  };
  const Expected expected[] = {
      {"AAAA", starts[0], 4 * PitchPt(5)},
      {"BBBB", starts[1], 4 * PitchPt(1)},
      {"CC", starts[2], 2 * PitchPt(1)},
      {"DDDD", starts[3] + PitchPt(3), 4 * PitchPt(3)},
      {"EE", starts[4] + PitchPt(3), 2 * PitchPt(3)},
      {"FFFF", starts[5] + PitchPt(6), 4 * PitchPt(6)},
  };
  ASSERT_EQ(words.size(), std::size(expected));
  for (std::size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(words[i].text, expected[i].text);
    EXPECT_NEAR(words[i].x_min, expected[i].x, 0.5);
    EXPECT_NEAR(words[i].x_max - words[i].x_min, expected[i].width, 1.0);
  }

  // At 144 dpi (2 pixels a point): inside the box of CC there are dark
  // glyph pixels on yellow; in the cells before it, no yellow at all.
  const auto raster = RenderPdfPage(pdf, 1, 144);
  ASSERT_TRUE(raster.has_value());
  const auto count = [&](double x0, double x1, auto pred) {
    int n = 0;
    for (int y = 2 * 36; y < 2 * 36 + 2 * 9; ++y) {
      for (int x = static_cast<int>(2 * x0) + 1; x < static_cast<int>(2 * x1) - 1; ++x) {
        if (pred(raster->At(x, y))) ++n;
      }
    }
    return n;
  };
  const auto yellow = [](Rgb c) { return c.r > 200 && c.g > 150 && c.b < 80; };
  const auto dark = [](Rgb c) { return c.r < 90 && c.g < 90 && c.b < 90; };
  const double box_end = starts[2] + 2 * PitchPt(1);
  EXPECT_GT(count(starts[2], box_end, yellow), 0);
  EXPECT_GT(count(starts[2], box_end, dark), 0) << "the glyphs of CC lie under its box";
  EXPECT_EQ(count(starts[0], starts[2], yellow), 0);
  EXPECT_GT(count(starts[1], starts[2], dark), 0);
}

}  // namespace
}  // namespace kxv::test
