// The printer's grid: cells of a character, cells of a font, and the pen.
#include <gtest/gtest.h>

#include "bdt/output/cell_metrics.h"
#include "bdt/output/char_cells.h"
#include "bdt/output/page_pen.h"

namespace kxv::test {
namespace {

using bdt::CellRoute;

// Each row pairs a code point with the cells it takes and the route it is drawn by. Neither
// follows from the other: a blank can be two cells wide (U+3000), and shaped characters take 0, 1
// or 2 cells.
TEST(OutputGrid, CharactersTakeTheirCells) {
  struct Case {
    const char* name;
    char32_t c;
    uint8_t cells;
    CellRoute route;
  };
  const Case cases[] = {
      {"letter", U'A', 1, CellRoute::kGlyph},
      {"digit", U'7', 1, CellRoute::kGlyph},
      {"space", U' ', 1, CellRoute::kBlank},
      {"no-break space", 0xA0, 1, CellRoute::kBlank},
      {"ideographic space", 0x3000, 2, CellRoute::kBlank},
      {"soft hyphen is printed", 0xAD, 1, CellRoute::kGlyph},
      {"Cyrillic", 0x0416, 1, CellRoute::kGlyph},
      {"box drawing", 0x2502, 1, CellRoute::kGlyph},
      {"kanji", 0x65E5, 2, CellRoute::kGlyph},
      {"hiragana", 0x3042, 2, CellRoute::kGlyph},
      {"full-width A", 0xFF21, 2, CellRoute::kGlyph},
      {"half-width katakana", 0xFF71, 1, CellRoute::kGlyph},
      {"hangul syllable", 0xD55C, 2, CellRoute::kGlyph},
      {"emoji beyond the BMP", 0x1F600, 2, CellRoute::kGlyph},
      {"control SOH", 0x01, 0, CellRoute::kInvisible},
      {"DEL", 0x7F, 0, CellRoute::kInvisible},
      {"C1 control", 0x85, 0, CellRoute::kInvisible},
      {"combining acute", 0x0301, 0, CellRoute::kShaped},
      {"zero-width joiner", 0x200D, 0, CellRoute::kShaped},
      {"leading jamo", 0x1100, 2, CellRoute::kShaped},
      {"vowel jamo", 0x1161, 0, CellRoute::kShaped},
      {"Thai letter", 0x0E01, 1, CellRoute::kShaped},
      {"Thai vowel mark", 0x0E34, 0, CellRoute::kShaped},
      {"Devanagari letter", 0x0915, 1, CellRoute::kShaped},
      {"Hebrew letter", 0x05D0, 1, CellRoute::kRightToLeft},
      {"Arabic letter", 0x0628, 1, CellRoute::kRightToLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bdt::CellClass got = bdt::ClassifyCodePoint(c.c);
    EXPECT_EQ(got.cells, c.cells);
    // The casts make a failure print both routes as plain numbers.
    EXPECT_EQ(static_cast<int>(got.route), static_cast<int>(c.route));
  }
}

TEST(OutputGrid, TheSevenFontsHaveTheirPitchSizeAndWeight) {
  struct Case {
    uint32_t id;
    uint16_t pitch;
    uint32_t size;
    bool bold;
    double cell;  // twips, with a face 0.6 of its size wide at 10 points
  };
  // Sizes are in tenths of a point, so 120 is 12 points. Id 0 gives the same values as id 7: no
  // pitch, 10 points, not bold.
  const Case cases[] = {
      {1, 17, 80, false, 1440.0 / 17}, {2, 17, 80, true, 1440.0 / 17}, {3, 12, 100, false, 120},
      {4, 12, 100, true, 120},         {5, 10, 120, false, 144},       {6, 10, 120, true, 144},
      {7, 0, 100, false, 120},         {0, 0, 100, false, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(bdt::PitchOfLocalId(c.id), c.pitch);
    EXPECT_EQ(bdt::DefaultSizeOfLocalId(c.id), c.size);
    EXPECT_EQ(bdt::IsEmphasisedLocalId(c.id), c.bold);
    // A pitch fixes the cell whatever the face: 1440 / 10 = 144 twips. With pitch 0 the face
    // decides: 0.6 * 10 points * 20 twips = 120.
    EXPECT_DOUBLE_EQ(bdt::CellTwips(c.pitch, 0.6, 10), c.cell);
  }
}

TEST(OutputGrid, TheFirstBaselineFollowsTheFontOfTheFirstLine) {
  bdt::PagePen pen;
  // The vertical position comes first and the horizontal second, both in twips.
  pen.SetPosition(720, 1000);
  EXPECT_EQ(pen.x(), 1000);
  pen.Advance(144);
  EXPECT_EQ(pen.x(), 1144);
  // The ascent given first settles the baseline: 0.8 of 12 points.
  EXPECT_EQ(pen.Baseline(192), 912);
  // A smaller ascent given later on the same line does not lift the baseline from 720 + 192 = 912.
  EXPECT_EQ(pen.Baseline(128), 912);
  pen.MoveInline(720);
  // The baseline is already settled, so the 128 has no effect: 912 + 240 = 1152. The negative move
  // then gives 1152 - 480 = 672.
  pen.MoveBaseline(240, 128);
  EXPECT_EQ(pen.Baseline(0), 1152);
  pen.MoveBaseline(-480, 0);
  EXPECT_EQ(pen.Baseline(0), 672);
  EXPECT_EQ(pen.x(), 720);
}

// With no baseline settled yet, MoveBaseline takes its second argument as the ascent of the first
// line and then moves. The 192 passed to Baseline afterwards comes too late to change the result.
TEST(OutputGrid, AMoveDownBeforeAnyTextSettlesTheFirstLineToo) {
  bdt::PagePen pen;
  pen.SetPosition(1440, 720);
  pen.MoveBaseline(240, 128);  // an empty first line in an 8 point font
  EXPECT_EQ(pen.Baseline(192), 1440 + 128 + 240);
  pen.SetPosition(100, 0);  // a new start position waits for its font again
  EXPECT_EQ(pen.Baseline(50), 150);
  // Clears the position and the settled baseline, so the next ascent counts from 0.
  pen.Reset();
  EXPECT_EQ(pen.x(), 0);
  EXPECT_EQ(pen.Baseline(10), 10);
}

}  // namespace
}  // namespace kxv::test
