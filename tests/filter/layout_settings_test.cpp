// The host's layout settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "host/local_fonts.h"
#include "tests/support/filter_fixture.h"
#include "wser/wser_host.h"

namespace kxv::test {
namespace {

using namespace std::string_literals;

class LayoutSettingsTest : public FilterFixture {
 protected:
  // The seven bindings with the object's current values, at the sizes of
  // the local font table (tests/render/fonts_test.cpp pins them).
  std::vector<std::string> Bindings() {
    std::vector<std::string> out;
    const AscFlt& f = flt();
    std::string face = bdt::RecordingSink::Printable(f.font_name);
    for (const LocalFont& font : kLocalFonts) {
      out.push_back("FNT_MapObj(\"" + face + "\"," + std::to_string(f.state.code_page) + ",0," +
                    std::to_string(font.id) + "," + std::to_string(f.state.font_id) + ",0,0," +
                    std::to_string(BoundSize(font, f.state.point_size)) + ",0,0,0)");
    }
    return out;
  }
  void SetUp() override {
    wser::SetSystemCodePages(1251, 866);
    Make("text");
  }
};

TEST_F(LayoutSettingsTest, NumberSettings) {
  struct Case {
    const char* name;
    void (*apply)(AscFlt&);
    int32_t spacing;
    int32_t lines;
    uint32_t top;
    uint32_t left;
  };
  const Case cases[] = {
      {"lines per inch 0", [](AscFlt& f) { f.SetLinesPerInch(0); }, 240, 60, 720, 720},
      {"lines per inch 6", [](AscFlt& f) { f.SetLinesPerInch(6); }, 240, 60, 720, 720},
      {"lines per inch 8", [](AscFlt& f) { f.SetLinesPerInch(8); }, 180, 60, 720, 720},
      {"lines per inch 7", [](AscFlt& f) { f.SetLinesPerInch(7); }, 205, 60, 720, 720},
      {"lines per inch 1", [](AscFlt& f) { f.SetLinesPerInch(1); }, 1440, 60, 720, 720},
      {"lines per inch 1440", [](AscFlt& f) { f.SetLinesPerInch(1440); }, 1, 60, 720, 720},
      {"lines per inch 1441", [](AscFlt& f) { f.SetLinesPerInch(1441); }, 0, 60, 720, 720},
      {"lines per inch 65535", [](AscFlt& f) { f.SetLinesPerInch(65535); }, 0, 60, 720, 720},
      {"lines per page 0", [](AscFlt& f) { f.SetLinesPerPage(0); }, 240, 60, 720, 720},
      {"lines per page 66", [](AscFlt& f) { f.SetLinesPerPage(66); }, 240, 66, 720, 720},
      {"lines per page 65535", [](AscFlt& f) { f.SetLinesPerPage(65535); }, 240, 65535, 720, 720},
      {"margin top", [](AscFlt& f) { f.SetMarginTop(1234); }, 240, 60, 1234, 720},
      {"margin top 0", [](AscFlt& f) { f.SetMarginTop(0); }, 240, 60, 0, 720},
      {"margin left", [](AscFlt& f) { f.SetMarginLeft(0xFFFFFFFF); }, 240, 60, 720, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make("text");
    sink.Clear();
    ClearTrace();
    c.apply(flt());
    EXPECT_EQ(flt().state.line_spacing, c.spacing);
    EXPECT_EQ(flt().state.lines_per_page, c.lines);
    EXPECT_EQ(flt().state.margin_top, c.top);
    EXPECT_EQ(flt().state.margin_left, c.left);
    EXPECT_TRUE(sink.calls().empty());
    EXPECT_TRUE(trace.empty());
  }
}

TEST_F(LayoutSettingsTest, PointSizeSwitchesThePitchAndBindsNothing) {
  struct Case {
    uint16_t size;
    uint16_t cpi;
    uint32_t lid;
  };
  for (const Case c : {Case{12, 0, 7}, Case{0, 12, 3}, Case{24, 0, 7}}) {
    SCOPED_TRACE(c.size);
    Make("text");
    flt().state.cpi = 17;
    flt().state.local_font = 2;
    sink.Clear();
    flt().SetPointSize(c.size);
    EXPECT_EQ(flt().state.point_size, c.size);
    EXPECT_EQ(flt().state.cpi, c.cpi);
    EXPECT_EQ(flt().state.local_font, c.lid);
    EXPECT_TRUE(sink.calls().empty());
  }
  // The new size reaches id 7 at the next binding.
  flt().SetFontId(416);
  ASSERT_EQ(sink.calls().size(), 7u);
  EXPECT_EQ(sink.Texts().back(), "FNT_MapObj(\"\",0,0,7,416,0,0,240,0,0,0)");
}

TEST_F(LayoutSettingsTest, FontIdByValueAndByCountry) {
  struct Case {
    uint16_t country;
    uint16_t argument;
    uint16_t font_id;
  };
  const Case cases[] = {
      {81, 0, 53248}, {82, 0, 53559}, {88, 0, 54583}, {86, 0, 54327},
      {1, 0, 416},    {72, 0, 416},   {82, 300, 300}, {1, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("country " + std::to_string(c.country) + ", id " + std::to_string(c.argument));
    Make("text");
    flt().state.font_id = 7;
    bdt::SetCountryCode(bdt, c.country);
    sink.Clear();
    ClearTrace();
    flt().SetFontId(c.argument);
    EXPECT_EQ(flt().state.font_id, c.font_id);
    EXPECT_EQ(sink.Texts(), Bindings());
    EXPECT_TRUE(trace.empty());
  }
}

TEST_F(LayoutSettingsTest, CodePageByValueAndByCountry) {
  struct Case {
    const char* name;
    uint16_t country;
    uint16_t argument;
    uint16_t code_page;
  };
  const Case cases[] = {
      {"850", 1, 850, 850},
      {"850 whatever the country", 72, 850, 850},
      {"0 in country 72: ANSI", 72, 0, 1251},
      {"0 in country 73: ANSI", 73, 0, 1251},
      {"0 in country 81: OEM", 81, 0, 866},
      {"0 in country 1: OEM", 1, 0, 866},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make("text");
    bdt::SetCountryCode(bdt, c.country);
    sink.Clear();
    ClearTrace();
    flt().SetCodePage(c.argument);
    EXPECT_EQ(flt().state.code_page, c.code_page);
    EXPECT_EQ(sink.Texts(), Bindings());
    EXPECT_TRUE(trace.empty());
  }
}

TEST_F(LayoutSettingsTest, CodePageOfAByteOrderMarkStays) {
  const std::pair<std::string, uint16_t> marked[] = {
      {"\xEF\xBB\xBFx", 1208}, {"\xFF\xFEx\0"s, 1202}, {"\xFE\xFF\0x"s, 1200}};
  for (const auto& [bytes, code_page] : marked) {
    SCOPED_TRACE(code_page);
    Open(bytes);
    sink.Clear();
    flt().SetCodePage(850);
    flt().SetCodePage(0);
    EXPECT_EQ(flt().state.code_page, code_page);
    EXPECT_TRUE(sink.calls().empty());
  }
  Open("no mark");
  sink.Clear();
  flt().SetCodePage(850);
  EXPECT_EQ(flt().state.code_page, 850);
  EXPECT_EQ(sink.Texts(), Bindings());
}

TEST_F(LayoutSettingsTest, FontNameKeepsAtMost35Characters) {
  struct Case {
    const char* name;
    std::u16string given;
    std::u16string kept;
  };
  const std::u16string fifty(50, u'n');
  const Case cases[] = {
      {"short", u"Courier New", u"Courier New"},
      {"empty", u"", u""},
      {"35", fifty.substr(0, 35), fifty.substr(0, 35)},
      {"36", fifty.substr(0, 36), fifty.substr(0, 35)},
      {"50", fifty, fifty.substr(0, 35)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make("text");
    std::fill(std::begin(flt().font_name), std::end(flt().font_name), u'#');
    sink.Clear();
    flt().SetFontName(c.given.c_str());
    EXPECT_EQ(std::u16string(flt().font_name), c.kept);
    EXPECT_EQ(flt().font_name[35], 0);
    EXPECT_EQ(sink.Texts(), Bindings());
  }
}

TEST_F(LayoutSettingsTest, SettingsBeforeOpenFileReachTheState) {
  flt().SetLinesPerPage(66);
  flt().SetCodePage(1252);
  flt().SetPointSize(0);
  ASSERT_EQ(flt().OpenFile(0), 1);
  EXPECT_EQ(flt().state.lines_per_page, 66);
  EXPECT_EQ(flt().state.code_page, 1252);
  EXPECT_EQ(flt().state.cpi, 12);
}

}  // namespace
}  // namespace kxv::test
