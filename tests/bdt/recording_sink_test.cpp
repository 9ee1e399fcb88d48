/*
 * Checks the log that a RecordingSink keeps of the calls made on it. Printable is tested alone,
 * from a table of unit strings; the other tests drive a fresh sink with a few calls and read the
 * log back whole, by page or by a piece of an entry's text.
 */
#include "bdt/output/recording_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kxv::bdt {
namespace {

TEST(RecordingSink, PrintableEscapesControlsAndLoneSurrogates) {
  struct Row {
    const char* name;
    std::u16string units;
    std::string text;
  };
  const Row rows[] = {
      {"plain", u"Ab 1", "Ab 1"},
      {"line feed and NUL", std::u16string(u"a\n\0", 3), "a\\u{000A}\\u{0000}"},
      {"delete", u"\x7F", "\\u{007F}"},
      {"latin and CJK as UTF-8", u"\u00E9\u65E5", "\xC3\xA9\xE6\x97\xA5"},
      {"surrogate pair as one character", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high surrogate",
       u"\xD83D"
       u"a",
       "\\u{D83D}a"},
      {"lone low surrogate", u"\xDE00", "\\u{DE00}"},
      {"replacement character", u"\uFFFD", "\xEF\xBF\xBD"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(RecordingSink::Printable(r.units), r.text);
  }
}

TEST(RecordingSink, KeepsTheUnitsOfRuns) {
  RecordingSink sink;
  // The explicit length 3 carries the NUL in the middle; a view built from the bare literal would
  // end after "a".
  sink.WriteRun(std::u16string_view(u"a\0b", 3), true);
  ASSERT_EQ(sink.calls().size(), 1u);
  EXPECT_EQ(sink.calls()[0].text, "PTX_WriteHilited(\"a\\u{0000}b\")");
  EXPECT_EQ(sink.calls()[0].units, std::u16string(u"a\0b", 3));
}

TEST(RecordingSink, PageTextsSelectOnePage) {
  RecordingSink sink;
  sink.BeginDocument();
  for (int page = 0; page < 3; ++page) {
    sink.BeginPage();
    sink.MoveBaseline(100 * page);
    sink.EndPage();
  }
  EXPECT_EQ(sink.PageTexts(1),
            (std::vector<std::string>{"PAG_Begin(0)", "PPS_RMB(100)", "PAG_End()"}));
  EXPECT_TRUE(sink.PageTexts(3).empty());
  // Part of an entry is enough to match: three pages give three begins and three ends, so 6, while
  // "PPS_RMB(2" fits 200 but not 0 or 100.
  EXPECT_EQ(sink.CountOf("PAG_"), 6u);
  EXPECT_EQ(sink.CountOf("PPS_RMB(2"), 1u);
}

TEST(RecordingSink, PageTextsOfAnUnclosedPageStopAtTheNextBegin) {
  RecordingSink sink;
  sink.BeginPage();
  sink.MoveInline(5);
  sink.BeginPage();
  sink.EndPage();
  EXPECT_EQ(sink.PageTexts(0), (std::vector<std::string>{"PAG_Begin(0)", "PPS_AMI(5)"}));
}

TEST(RecordingSink, ClearForgetsEverything) {
  RecordingSink sink;
  sink.SelectFont(2);
  sink.Clear();
  EXPECT_TRUE(sink.Texts().empty());
}

}  // namespace
}  // namespace kxv::bdt
