// The operators a page's content stream moves its lines of glyphs with:
// the font's size and the horizontal scaling only when they change, each
// line placed from the one before, one leading down by T* or '.
#include "bdt/output/pdf_content.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kxv::bdt {
namespace {

using namespace std::string_view_literals;

// Runs short drawing scripts against PdfContent and compares the finished stream, as exact text,
// with the operators expected. Each case pairs a draw function with its stream, and the loop gives
// it a new content, so no font, leading or position carries over from the case before. Within a
// case the steps share one content, since what a step writes depends on the state the earlier ones
// left.
struct Case {
  const char* name;
  std::function<void(PdfContent&)> draw;
  // A view, because the last stream holds zero bytes: its sv literal keeps the full length, where
  // a plain C string would end at the first zero.
  std::string_view stream;
};

TEST(PdfContent, LinesMoveFromTheLineBefore) {
  // Both sizes are 10 here, so the ratio is 1 and no Tz appears in the stream.
  const auto line = [](double x, double y, const char* text) {
    return [=](PdfContent& c) { c.GlyphLine(1, 10, 10, x, y, false, text); };
  };
  const auto all = [](std::vector<std::function<void(PdfContent&)>> steps) {
    return [=](PdfContent& c) {
      for (const auto& step : steps) step(c);
    };
  };
  // Positions go in as page coordinates and come out as moves. From 700 to 688 gives 0 -12 TD,
  // which also sets the leading to 12, so 676 needs only the ' operator. From 688 to 652 is three
  // leadings: two T* and the move that ' makes itself. After a box no second Tf is expected,
  // because the font outlives a text object while the position does not.
  const Case cases[] = {
      {"the first line moves from the origin", line(36, 700.5, "a"),
       "BT\n/F1 10 Tf\n36 700.5 Td\n(a)Tj\nET\n"},
      {"a line straight below sets the leading, the next follows it",
       all({line(36, 700, "a"), line(36, 688, "b"), line(36, 676, "c")}),
       "BT\n/F1 10 Tf\n36 700 Td\n(a)Tj\n0 -12 TD\n(b)Tj\n(c)'\nET\n"},
      {"blank lines at the leading are skipped by T*",
       all({line(36, 700, "a"), line(36, 688, "b"), line(36, 652, "c")}),
       "BT\n/F1 10 Tf\n36 700 Td\n(a)Tj\n0 -12 TD\n(b)Tj\nT*\nT*\n(c)'\nET\n"},
      {"a gap of another height sets a new leading",
       all({line(36, 700, "a"), line(36, 688, "b"), line(36, 681.5, "c")}),
       "BT\n/F1 10 Tf\n36 700 Td\n(a)Tj\n0 -12 TD\n(b)Tj\n0 -6.5 TD\n(c)Tj\nET\n"},
      {"a run further along the line moves across only",
       all({line(36, 700, "a"), line(96, 700, "b")}),
       "BT\n/F1 10 Tf\n36 700 Td\n(a)Tj\n60 0 Td\n(b)Tj\nET\n"},
      {"a second run at the same origin goes back to it",
       all({line(36, 700, "a"), line(36, 700, "b")}),
       "BT\n/F1 10 Tf\n36 700 Td\n(a)Tj\n0 0 Td\n(b)Tj\nET\n"},
      {"moves go between positions rounded to the thousandth",
       all({line(36.0004, 700.3336, "a"), line(36.0004, 688.3326, "b"),
            line(36.0004, 676.3316, "c")}),
       "BT\n/F1 10 Tf\n36 700.334 Td\n(a)Tj\n0 -12.001 TD\n(b)Tj\n(c)'\nET\n"},
      {"a box ends the text object; the next one starts at the origin",
       all({line(36, 700, "a"), [](PdfContent& c) { c.Rule(0, 0, 1, 1); }, line(36, 688, "b")}),
       "BT\n/F1 10 Tf\n36 700 Td\n(a)Tj\nET\n0 0 1 1 re f\nBT\n36 688 Td\n(b)Tj\nET\n"},
      {"the scaling and the font's size come with a change only",
       all({[](PdfContent& c) { c.GlyphLine(1, 12, 10, 36, 700, false, "a"); },
            [](PdfContent& c) { c.GlyphLine(1, 12, 10, 36, 688, false, "b"); },
            [](PdfContent& c) { c.GlyphLine(2, 10, 10, 36, 676, false, "c"); }}),
       "BT\n/F1 10 Tf\n120 Tz\n36 700 Td\n(a)Tj\n0 -12 TD\n(b)Tj\n/F2 10 Tf\n100 Tz\n(c)'\nET\n"},
      {"a line of glyphs placed one by one moves as a line does",
       all({line(36, 700, "a"),
            [](PdfContent& c) {
              c.BeginGlyphs(1, 10, 10, 36, 688, false);
              c.Glyph(0x0041, 600, 0);
              // The first glyph starts at 0 and is 600 wide, so this one, at 1200, leaves a gap of
              // 600. TJ subtracts its numbers, hence -600 in the stream.
              c.Glyph(0x0042, 600, 1200);
              c.EndGlyphs();
            }}),
       "BT\n/F1 10 Tf\n36 700 Td\n(a)Tj\n0 -12 TD\n[(\x00"
       "A)-600(\x00"
       "B)]TJ\nET\n"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfContent content;
    c.draw(content);
    // No step closes the last text object, so its ET comes from Finish.
    EXPECT_EQ(content.Finish(), c.stream);
  }
}

}  // namespace
}  // namespace kxv::bdt
