// ANSI control sequences: SGR sets the text attributes and colours, which
// the drawing gives the rendering library before the text they apply to;
// every other sequence is consumed and draws nothing; the state travels
// with the page records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "host/page_state.h"
#include "host/printer_state.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

using Calls = std::vector<std::string>;

class AnsiSequencesTest : public FilterFixture {
 protected:
  // The text and attribute calls of drawing page `page` (from 0) of the
  // file scanned before.
  Calls DrawnText(uint32_t page) {
    bdt::SetPageEndAnswers(bdt, {}, 0);  // one page
    flt().SetPos(page, 0);
    sink.Clear();
    flt().CvtFile();
    Calls out;
    for (const std::string& t : sink.Texts()) {
      if (t.rfind("PTX_Write", 0) == 0 || t.rfind("PTX_SetAttributes", 0) == 0) out.push_back(t);
    }
    return out;
  }
};

TEST_F(AnsiSequencesTest, SgrSetsTheAttributesOfTheTextAfterIt) {
  struct Case {
    const char* name;
    std::string bytes;
    Calls calls;
  };
  const Case cases[] = {
      {"ls --color: bold blue, then reset",
       "a\x1b[01;34mdir\x1b[0m b",
       {"PTX_Write(\"a\")", "PTX_SetAttributes(1,16777386,0)", "PTX_WriteStruck(\"dir\",1,0)",
        "PTX_SetAttributes(0,0,0)", "PTX_Write(\" b\")"}},
      {"bold, italic, underline and reverse, then each ended",
       "\x1b[1;3;4;7mX\x1b[22;23;24;27mY",
       {"PTX_SetAttributes(29,0,0)", "PTX_WriteStruck(\"X\",7,0)", "PTX_SetAttributes(0,0,0)",
        "PTX_Write(\"Y\")"}},
      {"faint is ended by 22 too",
       "\x1b[2mF\x1b[22mG",
       {"PTX_SetAttributes(2,0,0)", "PTX_Write(\"F\")", "PTX_SetAttributes(0,0,0)",
        "PTX_Write(\"G\")"}},
      {"bright colours, then the defaults",
       "\x1b[91;102mZ\x1b[39;49mW",
       {"PTX_SetAttributes(0,33510741,22413141)", "PTX_Write(\"Z\")", "PTX_SetAttributes(0,0,0)",
        "PTX_Write(\"W\")"}},
      // These end in colour, which the scan left with the library: the
      // page begins by putting the defaults back.
      {"the 256 colours: cube and grey ramp",
       "\x1b[38;5;16;48;5;255mQ",
       {"PTX_SetAttributes(0,0,0)", "PTX_SetAttributes(0,16777216,32435950)", "PTX_Write(\"Q\")"}},
      {"24-bit colours",
       "\x1b[38;2;1;2;3;48;2;255;128;0mR",
       {"PTX_SetAttributes(0,0,0)", "PTX_SetAttributes(0,16843267,33521664)", "PTX_Write(\"R\")"}},
      {"an empty SGR resets",
       "\x1b[31mS\x1b[mT",
       {"PTX_SetAttributes(0,27918336,0)", "PTX_Write(\"S\")", "PTX_SetAttributes(0,0,0)",
        "PTX_Write(\"T\")"}},
      {"cursor moves and erasing draw nothing",
       "A\x1b[2J\x1b[1;1HB\x1b[?25lC\x1b[K",
       {"PTX_Write(\"A\")", "PTX_Write(\"B\")", "PTX_Write(\"C\")"}},
      {"a private SGR changes nothing", "A\x1b[?1mB", {"PTX_Write(\"A\")", "PTX_Write(\"B\")"}},
      {"a line end ends a sequence cut short and keeps its meaning",
       "A\x1b[12\nB",
       {"PTX_Write(\"A\")", "PTX_Write(\"B\")"}},
      {"a sequence longer than the bound ends there",
       "A\x1b[" + std::string(70, '1') + "mB",
       {"PTX_Write(\"A\")", "PTX_Write(\"111111mB\")"}},
      {"the end of the file cuts a sequence", "A\x1b[1;3", {"PTX_Write(\"A\")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.bytes);
    flt().ScnFile();
    EXPECT_EQ(DrawnText(0), c.calls);
  }
}

TEST_F(AnsiSequencesTest, ThePageRecordsCarryTheAttributes) {
  Open("\x1b[1;31;44mA\fB\f\x1b[0mC");
  flt().ScnFile();
  uint32_t ignored = 0;
  ASSERT_EQ(flt().GetPos(0, &ignored), 3u);
  const uint32_t red = kBdtColorSet | 0xAA0000;
  const uint32_t blue = kBdtColorSet | 0x0000AA;
  const struct {
    uint32_t attributes, foreground, background;
  } starts[] = {{0, 0, 0}, {kBdtTextBold, red, blue}, {kBdtTextBold, red, blue}};
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    PageState record;
    std::memcpy(&record, LISTGet(flt().page_list, k), sizeof record);
    const PrinterState s = FromPageState(record);
    EXPECT_EQ(s.text_attributes, starts[k].attributes);
    EXPECT_EQ(s.foreground, starts[k].foreground);
    EXPECT_EQ(s.background, starts[k].background);
  }
  // Page 2 drawn alone begins with the attributes in force, as in a run
  // of all pages; page 1 drawn after it begins with the defaults again.
  EXPECT_EQ(DrawnText(1),
            (Calls{"PTX_SetAttributes(1,27918336,16777386)", "PTX_WriteStruck(\"B\",1,0)"}));
  EXPECT_EQ(DrawnText(0),
            (Calls{"PTX_SetAttributes(0,0,0)", "PTX_SetAttributes(1,27918336,16777386)",
                   "PTX_WriteStruck(\"A\",1,0)"}));
  EXPECT_EQ(DrawnText(2),
            (Calls{"PTX_SetAttributes(0,0,0)", "PTX_SetAttributes(1,27918336,16777386)",
                   "PTX_SetAttributes(0,0,0)", "PTX_Write(\"C\")"}));
}

TEST_F(AnsiSequencesTest, FilesWithoutThemMakeNoAttributeCall) {
  Open(
      "plain\ttext\x1b"
      "E bold\x1b"
      "F\fpage two\n");
  flt().ScnFile();
  for (uint32_t page : {0u, 1u}) {
    DrawnText(page);
    EXPECT_EQ(sink.CountOf("PTX_SetAttributes"), 0u);
  }
}

}  // namespace
}  // namespace kxv::test
