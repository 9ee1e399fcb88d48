// The page records: storing the live state per page, restoring it, going
// to a page and reporting the current one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/kxvwser.h"
#include "host/page_state.h"
#include "host/printer_state.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

// Exercises the way a page's state travels between the live filter and the page list. SaveState
// stores the live state under the current page, SetPos looks a record up and hands it to
// RestoreState, and RestoreState replaces the state, drops what the reader has buffered and
// selects the font again. The tests change the live state between saving and going back, so that a
// restored value can only come from the record. A fetch with GetNextChar then shows where reading
// resumes.
class PageRecordsTest : public FilterFixture {
 protected:
  // A state that differs from the defaults in every field.
  static PageState Distinct(uint32_t fpos) {
    PageState s{};
    s.FPos = fpos;
    s.usCpi = 10;
    s.usPointSize = 14;
    s.usFontId = 300;
    s.usCodePage = 850;
    s.ulLineSpacing = 180;
    s.ulMarginTop = 11;
    s.ulMarginLeft = 22;
    s.ulEmphasis = 1;
    // Does not match the pitch and emphasis above, which call for font 6. A restore that merely
    // copied the field would therefore show.
    s.ulFontLid = 2;
    s.ulLinesPerPage = 66;
    s.ulLineNo = 5;
    s.ulSpacingN = 36;
    s.ulSpacingD = 72;
    s.fEof = 0;
    return s;
  }
  static bool Same(const PageState& a, const PageState& b) {
    // Compares the whole record as bytes, so a field added to PageState is covered without a
    // change here.
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  const PageState* Stored(uint32_t page) {
    return static_cast<const PageState*>(LISTGet(flt().page_list, page));
  }
};

TEST_F(PageRecordsTest, TheRecordCarriesEveryFieldOfTheState) {
  // A record made from the state and read back is the record, byte for
  // byte, with every field different from the defaults.
  const PageState record = Distinct(3);
  // Goes through both conversions, so a field that either of them drops comes back as a mismatch.
  const PrinterState state = FromPageState(record);
  EXPECT_TRUE(Same(ToPageState(state), record));
  EXPECT_NE(state, kPrinterDefaults);
  EXPECT_EQ(FromPageState(ToPageState(kPrinterDefaults)), kPrinterDefaults);
  // fEof is the one field Distinct leaves at 0.
  PageState at_end = record;
  at_end.fEof = 1;
  EXPECT_EQ(FromPageState(at_end).at_end, 1u);
}

TEST_F(PageRecordsTest, SaveStateStoresTheLiveStateAtThePage) {
  Open("abcdef");
  flt().state = FromPageState(Distinct(3));
  // The current page is the key of the record. Saving at page 2 leaves pages 0 and 1 without one,
  // as the null checks below show.
  flt().current_page = 2;
  ClearTrace();
  EXPECT_EQ(flt().SaveState(), 1);
  EXPECT_EQ(trace, std::vector<std::string>{"\n  Save State : St.FPos = 3 \n"});
  ASSERT_NE(Stored(2), nullptr);
  EXPECT_TRUE(Same(*Stored(2), Distinct(3)));
  EXPECT_EQ(Stored(0), nullptr);
  EXPECT_EQ(Stored(1), nullptr);

  // A second save for the same page keeps only the second record.
  flt().state.position = 5;
  flt().SaveState();
  // Looks the record up again, since the second save may have replaced the one found before.
  EXPECT_EQ(Stored(2)->FPos, 5u);
}

TEST_F(PageRecordsTest, SaveStateWithoutAListStoresNothing) {
  Make("abc");  // not opened: no page list
  flt().state.position = 9;
  ClearTrace();
  // The answer 0 tells that nothing was stored; the trace is written all the same.
  EXPECT_EQ(flt().SaveState(), 0);
  EXPECT_EQ(trace, std::vector<std::string>{"\n  Save State : St.FPos = 9 \n"});
}

TEST_F(PageRecordsTest, RestoreStateCopiesRestartsAndSelects) {
  Open("0123456789");
  // Fills the reader's buffer first, so that the restore has something to discard.
  ASSERT_EQ(flt().GetNextChar(1), 0);
  const PageState record = Distinct(6);
  sink.Clear();
  ClearTrace();
  file->clear_calls();
  const PrinterState restored = FromPageState(record);
  EXPECT_EQ(flt().RestoreState(&restored), 1);
  EXPECT_EQ(trace, std::vector<std::string>{"\n  RestoreState St.FPos = 6 \n"});
  PageState expected = record;
  // The record holds font 2, but the restore selects by pitch and emphasis and so ends with 6.
  expected.ulFontLid = 6;  // worked out again from pitch 10, emphasised
  EXPECT_TRUE(Same(ToPageState(flt().state), expected));
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"FNT_SCFL(6)"});
  EXPECT_EQ(flt().units_left, 0);
  EXPECT_EQ(flt().raw_next, nullptr);
  // The reader now stands at byte 6 with nothing buffered. The next fetch reads from there, gives
  // '6' and moves the position to 7.
  EXPECT_EQ(flt().last_read_pos, 6u);
  EXPECT_EQ(flt().last_bytes_read, 0);
  EXPECT_TRUE(file->calls().empty()) << "the read waits for the next fetch";
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().current, u'6');
  EXPECT_EQ(flt().state.position, 7u);
}

TEST_F(PageRecordsTest, RestoreStateWithoutARecordRestartsAtFPos) {
  Open("0123456789");
  ASSERT_EQ(flt().GetNextChar(1), 0);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  flt().state.cpi = 17;
  sink.Clear();
  ClearTrace();
  // With null the live state stays in force: two fetches have left the position at 2, and pitch 17
  // without emphasis selects font 1. Reading goes on with '2'.
  EXPECT_EQ(flt().RestoreState(nullptr), 1);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"FNT_SCFL(1)"});
  EXPECT_EQ(flt().state.position, 2u);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().current, u'2');
}

TEST_F(PageRecordsTest, SetPosWithARecord) {
  Open("page one\fpage two");
  flt().state = FromPageState(Distinct(9));
  flt().current_page = 1;
  flt().SaveState();
  // Moves the live state away from the record in position, so that going to page 1 has to bring
  // back 9, the byte after the form feed.
  flt().state = FromPageState(Distinct(0));
  flt().state.lines_per_page = 20;  // a host setting after the scan
  flt().current_page = 0;
  sink.Clear();
  ClearTrace();
  // The second argument does not affect the outcome: the position comes from the record and not
  // from 12345.
  EXPECT_EQ(flt().SetPos(1, 12345), 1);
  EXPECT_EQ(flt().current_page, 1u);
  EXPECT_EQ(trace, (std::vector<std::string>{"\n    ASCSetPos(1) - ENTER", "   FPos = 9 \n",
                                             "\n  RestoreState St.FPos = 9 \n"}));
  EXPECT_EQ(flt().state.lines_per_page, 66) << "the record's value replaces the setting";
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"FNT_SCFL(6)"});
  EXPECT_EQ(flt().units_left, 0);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().current, u'p');
  EXPECT_EQ(flt().state.position, 10u);
}

TEST_F(PageRecordsTest, SetPosWithoutARecordOnlySelectsTheFont) {
  struct Case {
    const char* name;
    bool list;
    uint32_t page;
    const char* trace;
  };
  // The page number is traced in hexadecimal, so 26 appears as 1a.
  const Case cases[] = {
      {"beyond the stored pages", true, 26, "\n    ASCSetPos(1a) - ENTER"},
      {"no page list", false, 0, "\n    ASCSetPos(0) - ENTER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open("abcdef");
    flt().SaveState();
    if (!c.list) {
      // Page 0 has just been saved, so the second case would find a record if the list were still
      // there. The pointer is cleared as well, so that nothing uses the deleted list.
      DeleteSList(flt().page_list);
      flt().page_list = nullptr;
    }
    ASSERT_EQ(flt().GetNextChar(1), 0);
    flt().current_page = 3;
    flt().state.cpi = 12;
    // Taken after the pitch is set, so the font id is the only field that may differ afterwards.
    const PageState before = ToPageState(flt().state);
    const uint16_t left = flt().units_left;
    sink.Clear();
    ClearTrace();
    // The answer is 1 even though no record was found, so a caller cannot tell the two outcomes
    // apart by it.
    EXPECT_EQ(flt().SetPos(c.page, 0), 1);
    EXPECT_EQ(trace, std::vector<std::string>{c.trace});
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"FNT_SCFL(3)"});
    EXPECT_EQ(flt().current_page, 3u);
    PageState expected = before;
    expected.ulFontLid = 3;
    EXPECT_TRUE(Same(ToPageState(flt().state), expected));
    EXPECT_EQ(flt().units_left, left) << "the reader stays";
    ASSERT_EQ(flt().GetNextChar(1), 0);
    EXPECT_EQ(flt().current, u'b');
  }
}

TEST_F(PageRecordsTest, GetPosReportsThePage) {
  for (bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "opened" : "fresh");
    if (opened) {
      Open("x");
    } else {
      Make("x");
    }
    flt().current_page = 255;
    uint32_t out = 77;
    ClearTrace();
    // The page comes from the filter and not from the argument 10, which only shows in the first
    // trace as a. The second trace gives the answer, 255, as ff. The out value becomes 1 whether
    // or not the file is open.
    EXPECT_EQ(flt().GetPos(10, &out), 255u);
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(trace, (std::vector<std::string>{"\n     ASCGetPos(a) - ENTER",
                                               "\n     ASCGetPos(ff) - EXIT"}));
  }
}

}  // namespace
}  // namespace kxv::test
