// The seven local fonts: their bindings and the choice by pitch and
// emphasis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "host/local_fonts.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

// Checks the font table by id, the calls that bind the fonts, and the choice of one font from the
// live pitch and emphasis. The first test reads the table directly. The other two set fields of
// the filter's state, clear the sink and the trace, run one method and compare the recorded calls
// with literal text. One filter serves all cases of such a test, so a case has to write its inputs
// anew before the call.
class FontsTest : public FilterFixture {};

// The table that the filter binds from and the rendering library draws
// by holds the printer's seven fonts.
TEST(LocalFontTable, HoldsThePrintersSevenFonts) {
  struct Case {
    uint32_t id;
    uint16_t pitch;
    bool emphasised;
    uint32_t size;
  };
  const Case cases[] = {
      {1, 17, false, 80},  {2, 17, true, 80},  {3, 12, false, 100}, {4, 12, true, 100},
      {5, 10, false, 120}, {6, 10, true, 120}, {7, 0, false, 100},
  };
  ASSERT_EQ(std::size(kLocalFonts), std::size(cases));
  std::vector<std::string> names;
  for (const Case& c : cases) {
    SCOPED_TRACE("local font id " + std::to_string(c.id));
    const LocalFont* font = FindLocalFont(c.id);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->id, c.id);
    EXPECT_EQ(font->pitch, c.pitch);
    EXPECT_EQ(font->emphasised, c.emphasised);
    EXPECT_EQ(font->size, c.size);
    // Id 7 alone takes its size from the point size, in tenths of a point: 24 gives 240, and its
    // table size of 100 is not used.
    EXPECT_EQ(BoundSize(*font, 24), c.id == 7 ? 240u : c.size);
    ASSERT_NE(font->name, nullptr);
    EXPECT_FALSE(std::string(font->name).empty());
    // The list holds strings, so the count compares the text of the names and not their addresses.
    EXPECT_EQ(std::count(names.begin(), names.end(), font->name), 0) << font->name;
    names.emplace_back(font->name);
  }
  EXPECT_EQ(FindLocalFont(0), nullptr);
  EXPECT_EQ(FindLocalFont(8), nullptr);
}

TEST_F(FontsTest, SelectFontForEveryPitchAndEmphasis) {
  struct Case {
    uint16_t cpi;
    uint32_t emphasis;
    uint32_t id;
  };
  // Pitch 0 gives font 7 whatever the emphasis. A pitch without a font of its own falls to the
  // pair for 12: 11 gives 3, and 1 with emphasis gives 4.
  const Case cases[] = {
      {0, 0, 7},  {0, 1, 7},  {17, 0, 1}, {17, 1, 2}, {12, 0, 3}, {12, 1, 4},
      {10, 0, 5}, {10, 1, 6}, {11, 0, 3}, {11, 1, 4}, {1, 1, 4},  {65535, 0, 3},
  };
  Make("");
  for (const Case& c : cases) {
    SCOPED_TRACE("cpi " + std::to_string(c.cpi) + ", emphasis " + std::to_string(c.emphasis));
    flt().state.cpi = c.cpi;
    flt().state.emphasis = c.emphasis;
    // No font has the id 99, so a result left over from the case before cannot pass.
    flt().state.local_font = 99;
    sink.Clear();
    ClearTrace();
    flt().SelectFont();
    EXPECT_EQ(flt().state.local_font, c.id);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"FNT_SCFL(" + std::to_string(c.id) + ")"});
    EXPECT_TRUE(trace.empty());
  }
}

std::string Binding(const std::string& face, uint16_t cp, uint32_t id, uint16_t font_id,
                    uint32_t size) {
  return "FNT_MapObj(\"" + face + "\"," + std::to_string(cp) + ",0," + std::to_string(id) + "," +
         std::to_string(font_id) + ",0,0," + std::to_string(size) + ",0,0,0)";
}

TEST_F(FontsTest, MapFontsBindsSevenIdsInOrder) {
  struct Case {
    const char* name;
    const char16_t* face;
    const char* face_utf8;
    uint16_t code_page;
    uint16_t font_id;
    uint16_t point_size;
  };
  // The size of font 7 needs more than 16 bits: 65535 gives 655350. Point size 0 is passed on as
  // 0.
  const Case cases[] = {
      {"defaults", u"", "", 0, 416, 10},
      {"a face, Japanese", u"Mincho", "Mincho", 932, 53248, 24},
      {"point size 0", u"Courier", "Courier", 1252, 416, 0},
      {"largest point size", u"", "", 850, 300, 65535},
  };
  Make("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string face(c.face);
    std::copy(face.begin(), face.end(), flt().font_name);
    // The copy brings no terminator. Without this one, the last case's empty face would still read
    // "Courier".
    flt().font_name[face.size()] = 0;
    flt().state.code_page = c.code_page;
    flt().state.font_id = c.font_id;
    flt().state.point_size = c.point_size;
    // Pitch and emphasis do not enter the bindings.
    flt().state.cpi = 17;
    flt().state.emphasis = 1;
    sink.Clear();
    ClearTrace();
    flt().MapFonts();
    const std::vector<std::string> expected = {
        Binding(c.face_utf8, c.code_page, 1, c.font_id, 80),
        Binding(c.face_utf8, c.code_page, 2, c.font_id, 80),
        Binding(c.face_utf8, c.code_page, 3, c.font_id, 100),
        Binding(c.face_utf8, c.code_page, 4, c.font_id, 100),
        Binding(c.face_utf8, c.code_page, 5, c.font_id, 120),
        Binding(c.face_utf8, c.code_page, 6, c.font_id, 120),
        Binding(c.face_utf8, c.code_page, 7, c.font_id, c.point_size * 10u),
    };
    EXPECT_EQ(sink.Texts(), expected);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(flt().state.local_font, 7u) << "binding selects nothing";
  }
}

}  // namespace
}  // namespace kxv::test
