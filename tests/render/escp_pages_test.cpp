// The pages of the ESC/P printer: the form as a length where the spacing
// changes, the exact line count where it never does, the scan and the
// drawing breaking alike, a page drawn alone as in a run of pages, and
// the glyphs of the national sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "host/emulation.h"
#include "host/kxvwser.h"
#include "render/national_sets.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

using namespace std::string_literals;

std::string Lines(int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += "line " + std::to_string(k) + "\r\n";
  return out;
}

// A page's calls without its opening, which a page begun inside a run of
// pages makes in another order and without the text defaults.
std::vector<std::string> Drawing(const std::vector<std::string>& page) {
  std::vector<std::string> out;
  bool opening = true;
  for (const std::string& call : page) {
    if (opening && (call.rfind("PAG_Begin", 0) == 0 || call.rfind("PPS_SetPos", 0) == 0 ||
                    call.rfind("PTX_S", 0) == 0 || call.rfind("FNT_SCFL", 0) == 0)) {
      continue;
    }
    opening = false;
    out.push_back(call);
  }
  return out;
}

class EscpPages : public FilterFixture {
 protected:
  // Opens `bytes` for the ESC/P printer of `emulation` and scans it.
  void Scan(const std::string& bytes, uint32_t emulation = kEmulationEscp24Pin) {
    Make(bytes);
    flt().SetEmulation(emulation);
    ASSERT_EQ(flt().OpenFile(0), 1);
    flt().ScnFile();
  }
  std::vector<uint32_t> Starts() {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < flt().current_page; ++k) {
      PageState st{};
      const void* r = LISTGet(flt().page_list, k);
      EXPECT_NE(r, nullptr);
      if (r != nullptr) std::memcpy(&st, r, sizeof st);
      out.push_back(st.FPos);
    }
    return out;
  }
  // The calls that drawing page `page` alone makes, from its own record.
  std::vector<std::string> DrawnAlone(uint32_t page) {
    sink.Clear();
    flt().SetPos(page, 0);
    bdt::SetPageEndAnswers(bdt, {}, 0);
    flt().CvtFile();
    return sink.PageTexts(0);
  }
};

TEST_F(EscpPages, TheFormIsALengthWhereTheSpacingChanges) {
  const std::string lines = Lines(100);
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t emulation;
    std::size_t pages;
    std::string second_starts;  // the text the second page begins with
  };
  const Case cases[] = {
      // 60 lines of 1/6 inch are 10 inches: 120 lines of 1/12 inch.
      {"ESC 3 15 halves the spacing: 120 lines a page",
       "\x1B"
       "3\x0F" +
           Lines(130),
       kEmulationEscp24Pin, 2, "line 120\r\n"},
      {"the same in 1/216 inch on 9 pins",
       "\x1B"
       "3\x12" +
           Lines(130),
       kEmulationEscp9Pin, 2, "line 120\r\n"},
      {"ESC A 20: a third of an inch, 30 lines",
       "\x1B"
       "A\x14" +
           Lines(40),
       kEmulationEscp24Pin, 2, "line 30\r\n"},
      // 20 lines at 1/6 inch, then 1/3 inch: the rest of 10 inches holds
      // 20 lines more.
      {"the spacing changed within the page",
       Lines(20) +
           "\x1B"
           "A\x14" +
           Lines(30),
       kEmulationEscp24Pin, 2, "line 20\r\n"},
      // Down 5 inches at once, then 30 lines at 1/6 inch fill the page.
      {"ESC J moves the paper", "\x1BJ\xB4\x1BJ\xB4\x1BJ\xB4\x1BJ\xB4\x1BJ\xB4" + Lines(40),
       kEmulationEscp24Pin, 2, "line 30\r\n"},
      // ESC C 0 4: four inches at 1/8 inch hold 32 lines.
      {"ESC C NUL n is n inches",
       "\x1B"
       "0\x1B"
       "C\x00\x04"s +
           Lines(40),
       kEmulationEscp24Pin, 2, "line 32\r\n"},
      // ESC C 20 at 1/6 inch is 20 lines of 1/6: 40 lines of 1/12.
      {"ESC C n at the spacing in force",
       "\x1B"
       "C\x14\x1B"
       "3\x0F" +
           Lines(50),
       kEmulationEscp24Pin, 2, "line 40\r\n"},
      {"ESC 2 alone keeps the line count",
       "\x1B"
       "2" +
           lines,
       kEmulationEscp24Pin, 2, "line 60\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scan(c.bytes, c.emulation);
    const std::vector<uint32_t> starts = Starts();
    ASSERT_EQ(starts.size(), c.pages);
    EXPECT_EQ(c.bytes.substr(starts[1], c.second_starts.size()), c.second_starts);
  }
}

TEST_F(EscpPages, ThePagesOfTheIbmPrinterAreUntouched) {
  // ESC 3 is only traced and its parameter (SI here) is read as a code of
  // its own; 60 lines a page.
  const std::string bytes =
      "\x1B"
      "3\x0F" +
      Lines(130);
  Scan(bytes, kEmulationIbm);
  const std::vector<uint32_t> starts = Starts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(bytes.substr(starts[1], 9), "line 60\r\n");
}

TEST_F(EscpPages, APageDrawnAloneIsThePageOfTheWholeRender) {
  std::string bytes = "\x1B@" + Lines(10) +
                      "\x1B"
                      "3\x10";
  bytes +=
      "\x1BK\x03\x00\x0C\x1B\x0A"
      "after\r\n"s;  // image bytes that are codes
  bytes += Lines(80) + "\x1BJ\x60" + Lines(80) +
           "\x1B"
           "A\x0A" +
           Lines(40);
  Scan(bytes);
  const uint32_t pages = flt().current_page;
  ASSERT_GE(pages, 3u);
  sink.Clear();
  flt().SetPos(0, 0);
  bdt::SetPageEndAnswers(bdt, {}, 1);
  flt().CvtFile();
  std::vector<std::vector<std::string>> whole;
  for (uint32_t k = 0; k < pages; ++k) whole.push_back(sink.PageTexts(k));
  EXPECT_EQ(sink.CountOf("PAG_Begin"), pages) << "the drawing breaks where the scan did";
  EXPECT_EQ(sink.CountOf("PIM_BitImage(3,8,24,24,\"0C1B0A\")"), 1u);
  for (uint32_t k = 0; k < pages; ++k) {
    SCOPED_TRACE("page " + std::to_string(k + 1));
    EXPECT_EQ(Drawing(DrawnAlone(k)), Drawing(whole[k]));
  }
  // No byte of a command is drawn as text.
  for (const auto& page : whole) {
    for (const auto& call : page) {
      if (call.rfind("PTX_Write", 0) == 0) {
        EXPECT_EQ(call.find("\\u{"), std::string::npos) << call;
      }
    }
  }
}

TEST_F(EscpPages, NationalSetsDrawTheirGlyphs) {
  Make("\x1BR\x02[x]\x1BR\x00[\x1BR\x01{@"s);
  flt().SetEmulation(kEmulationEscp24Pin);
  ASSERT_EQ(flt().OpenFile(0), 1);
  flt().ScnFile();
  sink.Clear();
  flt().SetPos(0, 0);
  flt().CvtFile();
  std::string drawn;
  for (const auto& call : sink.calls()) {
    if (call.text.rfind("PTX_Write(", 0) == 0) drawn += call.text.substr(11, call.text.size() - 13);
  }
  EXPECT_EQ(drawn, "\u00C4x\u00DC[\u00E9\u00E0");
}

TEST(NationalSets, TheTwelvePlacesOfEachSet) {
  struct Case {
    const char* name;
    uint16_t set;
    char16_t unit;
    char16_t glyph;
  };
  const Case cases[] = {
      {"USA keeps ASCII", 0, u'[', u'['},
      {"France @", 1, u'@', u'\u00E0'},
      {"Germany ~", 2, u'~', u'\u00DF'},
      {"UK #", 3, u'#', u'\u00A3'},
      {"Denmark I [", 4, u'[', u'\u00C6'},
      {"Sweden $", 5, u'$', u'\u00A4'},
      {"Italy `", 6, u'`', u'\u00F9'},
      {"Spain I #", 7, u'#', u'\u20A7'},
      {"Japan \\", 8, u'\\', u'\u00A5'},
      {"Norway ^", 9, u'^', u'\u00DC'},
      {"Denmark II @", 10, u'@', u'\u00C9'},
      {"Spain II ^", 11, u'^', u'\u00E9'},
      {"Latin America `", 12, u'`', u'\u00FC'},
      {"Korea \\", 13, u'\\', u'\u20A9'},
      {"Legal ~", 64, u'~', u'\u2122'},
      {"a letter is no place", 2, u'a', u'a'},
      {"a set the printer does not have", 20, u'[', u'['},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NationalGlyph(c.set, c.unit), c.glyph);
  }
}

}  // namespace
}  // namespace kxv::test
