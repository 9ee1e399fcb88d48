// The PDF output, read back with poppler's tools: pages and their size,
// the text of every page, where each character stands, what is clipped,
// the highlight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/bdt/output_pdf_util.h"

namespace kxv::test {
namespace {

// Draws short documents into PDF files and reads them back with command-line tools, so the checks
// rest on what a reader finds in the finished file. Positions are in points on a grid of cells: a
// character in column c starts at the left margin plus c times the cell width. The tests of the
// point size font and of imaging open a sink and run an OutputDriver themselves, and end its scope
// before Finish; the others leave that to Draw.
TEST_F(OutputPdf, EveryPageHasTheSizeAskedFor) {
  struct Case {
    const char* name;
    double width, height;
  };
  const Case cases[] = {
      {"Letter", 612, 792},           {"A4", 595.276, 841.89}, {"Legal", 612, 1008},
      {"Letter landscape", 792, 612}, {"custom", 400.5, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = dir.File("size.pdf");
    Draw(PdfOptions(pdf, c.width, c.height), {u"one\n", u"two\n", u"three\n"});
    const auto info = RunTool("pdfinfo -f 1 -l 3 " + Quote(pdf));
    ASSERT_TRUE(info);
    EXPECT_EQ(PdfInfoField(*info, "Pages"), "3");
    for (int page = 1; page <= 3; ++page) {
      // pdfinfo pads the page number to four places in this label, so a key with the plain number
      // would not find the field.
      char key[32];
      std::snprintf(key, sizeof key, "Page %4d size", page);
      double w = 0, h = 0;
      ASSERT_EQ(std::sscanf(PdfInfoField(*info, key).c_str(), "%lf x %lf", &w, &h), 2) << *info;
      EXPECT_NEAR(w, c.width, 0.01);
      EXPECT_NEAR(h, c.height, 0.01);
    }
  }
}

TEST_F(OutputPdf, TheTitleIsSet) {
  const std::string pdf = dir.File("title.pdf");
  auto o = PdfOptions(pdf);
  o.title = "ledger-\u00e9t\u00e9.txt";
  Draw(o, {u"x\n"});
  const auto info = RunTool("pdfinfo " + Quote(pdf));
  ASSERT_TRUE(info);
  EXPECT_EQ(PdfInfoField(*info, "Title"), "ledger-\u00e9t\u00e9.txt");
}

TEST_F(OutputPdf, TheTextOfEveryPageIsTheTextOutput) {
  const std::vector<std::u16string> pages = {
      u"ACME LEDGER                     AGING REPORT              PAGE 1\n\n"
      u"  ACCOUNT  NAME              AMOUNT     STATUS\n"
      u"  0000123  JOHN SMITH      12,345.67    OK\n"
      u"  0000124  J\u00d6RG M\u00dcLLER         0.50    OVERDUE\n\n\n"
      u"  total                    12,346.17\n",
      u"\n\n   second page, third line, after two empty ones\n",
      u"\u0416\u0417\u0418 \u0391\u0392\u0393 \u00e9t\u00e9 \u2500\u2502\u250c [x] {y} ~z~\n",
  };
  // Font id 7 is left out because it advances by its own width and not by a fixed pitch; the point
  // size test further down covers it.
  for (uint16_t id : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE("local font id " + std::to_string(id));
    const std::string pdf = dir.File("text.pdf");
    const std::string txt = dir.File("text.txt");
    Draw(PdfOptions(pdf), pages, id);
    auto o = PdfOptions(txt);
    o.format = bdt::OutputFormat::kText;
    Draw(o, pages, id);
    std::vector<std::string> text_pages;
    std::istringstream in(ReadFile(txt));
    // Form feeds divide the pages of the text output; getline gives three pieces for three pages
    // with or without a form feed at the end.
    for (std::string page; std::getline(in, page, '\f');) text_pages.push_back(page);
    ASSERT_EQ(text_pages.size(), pages.size());
    const double pitch = PitchPt(id);
    // The PDF text has the left margin as leading columns, 5 of them for 36 points at a pitch of
    // 7.2, while the text output is compared without a margin.
    const auto margin = MarginColumns(36, pitch);
    for (std::size_t k = 0; k < pages.size(); ++k) {
      SCOPED_TRACE("page " + std::to_string(k + 1));
      const auto from_pdf = PdfPageText(pdf, static_cast<int>(k + 1), pitch);
      ASSERT_TRUE(from_pdf);
      EXPECT_EQ(PageLines(*from_pdf, margin), PageLines(text_pages[k]));
    }
  }
}

TEST_F(OutputPdf, EveryCharacterStartsOnItsCell) {
  const std::u16string line =
      u"A  BC       DEF                            G" + std::u16string(35, u' ') + u"HIJ";
  // The words of the line with the columns they start in.
  struct Expected {
    std::string text;
    std::size_t column;
  };
  std::vector<Expected> expected;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u' ') continue;
    std::size_t end = line.find(u' ', i);
    if (end == std::u16string::npos) end = line.size();
    expected.push_back({std::string(line.begin() + static_cast<std::ptrdiff_t>(i),
                                    line.begin() + static_cast<std::ptrdiff_t>(end)),
                        i});
    i = end;
  }
  ASSERT_EQ(expected.size(), 5u);
  // G stands in column 43 and 35 blanks follow, so HIJ starts at 43 + 1 + 35 = 79. That far out an
  // error of 0.01 points a cell adds up to 0.79, more than the 0.5 allowed below.
  ASSERT_EQ(expected[4].column, 79u);
  for (uint16_t id : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE("local font id " + std::to_string(id));
    const std::string pdf = dir.File("grid.pdf");
    PageLayout layout;
    // 1000 units are the 50 points used below, at 20 units a point. The page is made 1000 points
    // wide because at 7.2 points a cell the line ends at 50 + 82 * 7.2 = 640.4, past a page of
    // 612.
    layout.left = 1000;
    Draw(PdfOptions(pdf, 1000, 792), {line + u"\n" + line + u"\n"}, id, 416, layout);
    const auto words = Words(pdf, 1);
    ASSERT_EQ(words.size(), 10u);
    const double pitch = PitchPt(id);
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Expected& want = expected[i % 5];
      SCOPED_TRACE(want.text);
      EXPECT_EQ(words[i].text, want.text);
      EXPECT_NEAR(words[i].x_min, 50 + want.column * pitch, 0.5);
      EXPECT_NEAR(words[i].x_max, 50 + (want.column + want.text.size()) * pitch, 0.5);
    }
    // The second line lies one line spacing (12 points) lower.
    EXPECT_NEAR(words[5].y_min - words[0].y_min, 12, 0.05);
  }
}

TEST_F(OutputPdf, ThePointSizeFontAdvancesByItsOwnWidth) {
  for (uint16_t point_size : {7, 10, 24}) {
    SCOPED_TRACE(point_size);
    const std::string pdf = dir.File("own.pdf");
    std::string error;
    auto sink = bdt::OpenOutput(PdfOptions(pdf), &error);
    ASSERT_NE(sink, nullptr) << error;
    {
      OutputDriver d(sink.get());
      d.BindFonts(416, u"", point_size);
      d.DrawDocument({u"x  yy\n"}, 7);
    }
    ASSERT_TRUE(sink->Finish(&error)) << error;
    const auto words = Words(pdf, 1);
    ASSERT_EQ(words.size(), 2u);
    // DejaVu Sans Mono: 1233 of 2048 units a character.
    const double cell = point_size * 1233.0 / 2048;
    EXPECT_NEAR(words[0].x_min, 36, 0.5);
    // At size 10 a cell is 10 * 1233 / 2048 = 6.02 points, so yy in columns 3 and 4 runs from
    // 54.06 to 66.10.
    EXPECT_NEAR(words[1].x_min, 36 + 3 * cell, 0.5);
    EXPECT_NEAR(words[1].x_max, 36 + 5 * cell, 0.5);
  }
}

TEST_F(OutputPdf, WideCharactersTakeTwoCells) {
  const std::string pdf = dir.File("wide.pdf");
  // Full-width A, a kanji and a hangul syllable, then a narrow letter.
  Draw(PdfOptions(pdf), {u"\uFF21\u65E5\uD55Cx \uFF71z\n"}, 5, 53248);
  const auto words = Words(pdf, 1);
  // The wide characters fill cells 0 to 5, x takes 6 and the blank 7, so the second word starts in
  // cell 8. The first four characters leave no gap between them and count as one word.
  ASSERT_EQ(words.size(), 2u);
  EXPECT_NEAR(words[0].x_min, 36, 0.5);
  EXPECT_NEAR(words[1].x_min, 36 + 8 * 7.2, 0.5);   // after 3 wide, x, blank
  EXPECT_NEAR(words[1].x_max, 36 + 10 * 7.2, 0.5);  // half-width kana: one cell
}

TEST_F(OutputPdf, TextBeyondThePageEdgesIsClippedNotWrapped) {
  const std::string pdf = dir.File("clip.pdf");
  PageLayout layout;
  layout.spacing = 4800;  // 240 points a line: the fifth is below the page
  std::u16string digits;
  for (int i = 0; i < 120; ++i) digits.push_back(static_cast<char16_t>(u'0' + i % 10));
  Draw(PdfOptions(pdf), {digits + u"\nsecond\nthird\nfourth\nfifth\n"}, 5, 416, layout);
  const auto text = PdfPageText(pdf, 1, 7.2);
  ASSERT_TRUE(text);
  const auto lines = PageLines(*text, MarginColumns(36, 7.2));
  // 8 inches from the margin to the edge: 80 cells at 10 per inch.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(),
            "0123456789012345678901234567890123456789"
            "0123456789012345678901234567890123456789");
  // The fourth line lies 720 points below the first and is still on the page; the fifth, at 960,
  // is beyond the page's height of 792.
  EXPECT_NE(text->find("fourth"), std::string::npos);
  EXPECT_EQ(text->find("fifth"), std::string::npos);
}

TEST_F(OutputPdf, NothingIsDrawnWhileImagingIsOff) {
  const std::string pdf = dir.File("imaging.pdf");
  std::string error;
  auto sink = bdt::OpenOutput(PdfOptions(pdf), &error);
  ASSERT_NE(sink, nullptr) << error;
  {
    OutputDriver d(sink.get());
    d.BindFonts();
    BDT_DOC_Imaging(d.h(), 0);
    // The document is driven through the sink all the same; its two pages must be neither counted
    // nor written, so the one drawn later becomes page 1.
    d.DrawDocument({u"scanned one\n", u"scanned two\n"});
    BDT_DOC_Imaging(d.h(), 1);
    d.DrawDocument({u"drawn\n"});
  }
  ASSERT_TRUE(sink->Finish(&error)) << error;
  EXPECT_EQ(sink->PagesEmitted(), 1u);
  const auto info = RunTool("pdfinfo " + Quote(pdf));
  ASSERT_TRUE(info);
  EXPECT_EQ(PdfInfoField(*info, "Pages"), "1");
  const auto text = PdfPageText(pdf, 1, 7.2);
  ASSERT_TRUE(text);
  EXPECT_EQ(PageLines(*text, MarginColumns(36, 7.2)), std::vector<std::string>{"drawn"});
}

TEST_F(OutputPdf, AHitIsDrawnOverAYellowBox) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  const std::string pdf = dir.File("hit.pdf");
  // Cells 0-4 plain, 5-9 a hit, at 10 per inch from half an inch.
  Draw(PdfOptions(pdf), {u"plain\x02hitme\x03 more\n"}, 5);
  // At 72 dots per inch a pixel is a point, so cell positions serve as pixel positions.
  const auto page = RenderPdfPage(pdf, 1, 72);
  ASSERT_TRUE(page);
  auto yellow_share = [&](double x0, double x1) {
    int yellow = 0, all = 0;
    // The cell of the first line: 36 to 48 points from the top.
    for (int y = 37; y < 48; ++y) {
      // The outermost pixels are left out so that blended edges do not count: cells 5 to 9 span 72
      // to 108, and columns 73 to 106 are looked at.
      for (int x = static_cast<int>(x0) + 1; x < static_cast<int>(x1) - 1; ++x) {
        const Rgb p = page->At(x, y);
        yellow += p.r > 200 && p.g > 180 && p.b < 80;
        ++all;
      }
    }
    return static_cast<double>(yellow) / all;
  };
  // The letters cover part of the box, so a share above half is enough here, while the text on
  // both sides must show no yellow.
  EXPECT_GT(yellow_share(36 + 5 * 7.2, 36 + 10 * 7.2), 0.5);
  EXPECT_EQ(yellow_share(36, 36 + 5 * 7.2), 0);
  EXPECT_EQ(yellow_share(36 + 10 * 7.2, 36 + 15 * 7.2), 0);
}

TEST_F(OutputPdf, TextTheFaceCannotDrawKeepsTheGrid) {
  // A combining mark, a kanji and a snowman from fallback fonts, a Thai
  // letter with its vowel mark, a control character that takes no cell.
  // A glyph from a fallback font is as wide as its cells, so the kanji
  // and the letter after it are one word, as they are in the text.
  const std::string pdf = dir.File("shaped.pdf");
  Draw(PdfOptions(pdf), {u"e\u0301 ab \u65E5z \u0E01\u0E34k \u2603q \x01w\n"}, 5);
  // The columns follow from the widths: e with its mark takes cell 0, the kanji 5 and 6, z 7, the
  // Thai letter with its vowel 9 and the snowman 12. The control character takes none, so w is in
  // 15 and not 16.
  const struct {
    const char* text;
    int column;
  } expected[] = {{"e\u0301", 0}, {"ab", 2},       {"\u65e5z", 5}, {"\u0e01", 9},
                  {"k", 10},      {"\u2603q", 12}, {"w", 15}};
  const auto words = Words(pdf, 1);
  for (const auto& want : expected) {
    SCOPED_TRACE(want.text);
    const auto it = std::find_if(words.begin(), words.end(),
                                 [&](const Word& w) { return w.text == want.text; });
    ASSERT_NE(it, words.end());
    EXPECT_NEAR(it->x_min, 36 + want.column * 7.2, 0.5);
  }
}

}  // namespace
}  // namespace kxv::test
