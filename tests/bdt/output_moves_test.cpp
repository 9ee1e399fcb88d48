// The pen moves of tabs, backspaces and carriage returns on drawn pages,
// and runs struck over: where pdftotext finds the words, and what it reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bdt/output_pdf_util.h"

namespace kxv::test {
namespace {

class OutputMoves : public OutputPdf {
 protected:
  // The words of `text` drawn on one page in local font id 5 (10 per inch).
  std::vector<Word> DrawnWords(const std::u16string& text, uint16_t local_id = 5) {
    const std::string pdf = dir.File("moves.pdf");
    std::string error;
    auto sink = bdt::OpenOutput(PdfOptions(pdf), &error);
    EXPECT_NE(sink, nullptr) << error;
    if (sink == nullptr) return {};
    {
      OutputDriver d(sink.get());
      d.BindFonts();
      d.DrawPageWithMoves(text, local_id);
    }
    EXPECT_TRUE(sink->Finish(&error)) << error;
    return Words(pdf, 1);
  }
  ScratchDir dir;
};

TEST_F(OutputMoves, WordsStandInTheCellsTheMovesGive) {
  const double cell = PitchPt(5);  // 7.2 points
  struct Case {
    const char* name;
    std::u16string text;
    std::string word;  // the last word of the line
    double column;     // its first cell, from the margin
  };
  const std::u16string near_edge(74, u'x');  // the last stop of the line is 72
  const Case cases[] = {
      {"tab to the first stop", u"a\tb", "b", 8},
      {"tab from a stop", u"abcdefgh\tb", "b", 16},
      {"tab after the last stop moves one cell", near_edge + u"\ty", "y", 75},
      {"back from a tab stop", u"a\t\bb", "b", 7},
      {"back stops at the margin", u"\b\bb", "b", 0},
      {"carriage return to the margin", u"        \ra", "a", 0},
      {"a struck run keeps its cells", u"\x01NAME\x03 b", "b", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Word> words = DrawnWords(c.text);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back().text, c.word);
    EXPECT_NEAR(words.back().x_min, 36 + c.column * cell, 0.5);
  }
}

TEST_F(OutputMoves, InThePointSizeFontAStopIsEightSpacesOn) {
  // The point-size font has no pitch: its cell is the face's own advance,
  // that of a space among the others.
  const std::vector<Word> tabbed = DrawnWords(u"a\tb", 7);
  const std::vector<Word> spaced = DrawnWords(u"a       b", 7);
  ASSERT_EQ(tabbed.size(), 2u);
  ASSERT_EQ(spaced.size(), 2u);
  EXPECT_NEAR(tabbed[1].x_min, spaced[1].x_min, 0.2);
  const std::vector<Word> back = DrawnWords(u"a\t\bb", 7);
  const std::vector<Word> one_less = DrawnWords(u"a      b", 7);
  ASSERT_EQ(back.size(), 2u);
  ASSERT_EQ(one_less.size(), 2u);
  EXPECT_NEAR(back[1].x_min, one_less[1].x_min, 0.2);
}

TEST_F(OutputMoves, AStruckRunReadsOnceInTheBoldFace) {
  const std::string pdf = dir.File("struck.pdf");
  std::string error;
  auto sink = bdt::OpenOutput(PdfOptions(pdf), &error);
  ASSERT_NE(sink, nullptr) << error;
  {
    OutputDriver d(sink.get());
    d.BindFonts();
    d.DrawPageWithMoves(u"\x01NAME\x03 plain");
  }
  ASSERT_TRUE(sink->Finish(&error)) << error;
  const std::vector<Word> words = Words(pdf, 1);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].text, "NAME");
  const auto fonts = RunTool("pdffonts " + Quote(pdf));
  ASSERT_TRUE(fonts);
  EXPECT_NE(fonts->find("Bold"), std::string::npos) << *fonts;
}

TEST_F(OutputMoves, AnUnderlinedRunHasALineUnderItsCells) {
  // The same letters, once underlined and once not: only the first has
  // dark pixels in the band just below the baseline.
  const std::string pdf = dir.File("under.pdf");
  std::string error;
  auto sink = bdt::OpenOutput(PdfOptions(pdf), &error);
  ASSERT_NE(sink, nullptr) << error;
  {
    OutputDriver d(sink.get());
    d.BindFonts();
    d.DrawPageWithMoves(u"\x1Fooo\x03 ooo");
  }
  ASSERT_TRUE(sink->Finish(&error)) << error;
  const auto page = RenderPdfPage(pdf, 1, 144);
  ASSERT_TRUE(page);
  // Font id 5 is 12 points: the first baseline lies 36 + 9.6 points down,
  // the line 0.96 to 1.56 points below it.
  const int y = static_cast<int>((36 + 9.6 + 1.26) * 2);
  const auto dark_in = [&](double from_pt, double to_pt) {
    int dark = 0;
    for (int x = static_cast<int>(from_pt * 2); x < static_cast<int>(to_pt * 2); ++x) {
      if (page->At(x, y).r < 128) ++dark;
    }
    return dark;
  };
  const double cell = PitchPt(5);
  EXPECT_GT(dark_in(36 + 0.2 * cell, 36 + 2.8 * cell), static_cast<int>(2.4 * cell * 2 * 0.9));
  EXPECT_EQ(dark_in(36 + 4.2 * cell, 36 + 6.8 * cell), 0);
}

}  // namespace
}  // namespace kxv::test
