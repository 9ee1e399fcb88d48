// The character dispatch as the rendering library and the trace see it:
// control codes, text runs, the look-ahead, page ends and highlights.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

using Calls = std::vector<std::string>;

class DispatchTest : public FilterFixture {
 protected:
  // Opens `bytes` and draws from the start with one CvtFile (every page,
  // as the page ends answer 1). Answers the calls after the first page's
  // text defaults and font selection.
  Calls Draw(std::string bytes, const char16_t* search = nullptr, uint32_t flags = 0) {
    // The search text is set on the opened filter, and the sink and trace are emptied after both
    // steps, so that what is compared comes from CvtFile alone. This lets a test call Draw once
    // per table row without leftovers from the row before.
    Open(std::move(bytes));
    if (search != nullptr) flt().SetSearchText(search, flags);
    sink.Clear();
    ClearTrace();
    flt().CvtFile();
    Calls texts = sink.Texts();
    // DOC_Begin, PAG_Begin, PPS_SetPos, four text defaults, FNT_SCFL.
    EXPECT_GE(texts.size(), 8u);
    // The expectation above records a failure but does not leave the function, so this return
    // keeps begin() + 8 from running past the end.
    if (texts.size() < 8) return texts;
    // Index 6 is the last of the four text defaults and index 7 the font selection. Checking it
    // proves that dropping eight calls cuts at the right place; if the prologue gains or loses a
    // call, this fails before the bodies are compared wrongly.
    EXPECT_EQ(texts[6], "PTX_SetTextOrientation(0,45)");
    return Calls(texts.begin() + 8, texts.end());
  }

  // The units of every write of the last drawing, plain and highlighted.
  std::u16string DrawnUnits() const {
    std::u16string units;
    // Calls are joined in the order made, so a unit that is lost, doubled or moved between two
    // writes changes the result even when the number of writes stays the same.
    for (const auto& c : sink.calls()) units += c.units;
    return units;
  }

  // The trace entries from the first `from` on, in order, without the
  // reader's entries about the blocks it reads.
  std::vector<std::string> TraceFrom(const std::string& from) const {
    std::vector<std::string> out;
    // If the wanted entry is absent the answer is an empty vector, so callers check the size
    // before they take a range from it.
    auto it = std::find(trace.begin(), trace.end(), from);
    for (; it != trace.end(); ++it) {
      // rfind with position 0 can match at the very start alone, which makes it a prefix test.
      if (it->rfind("\n ASCII ", 0) == 0 || it->rfind(" read = ", 0) == 0) continue;
      out.push_back(*it);
    }
    return out;
  }

  // Makes the first unit of the file current, as a driver's fetch does.
  void FetchFirst() {
    flt().RestartAt(flt().state.position);
    ASSERT_EQ(flt().GetNextChar(1), 0);
  }
};

const Calls kEnd = {"PAG_End()", "DOC_End()"};

// The first list is taken by value, so the constant or table row passed in is not changed by the
// append.
Calls Then(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(DispatchTest, TraceOnlyControlCodesEndTheRunAndChangeNothing) {
  struct Case {
    const char* name;
    char code;
    const char* trace;
  };
  const Case cases[] = {
      {"NUL", '\x00', "\n---- NUL  "}, {"VT", '\x0B', "\n---- VT "},
      {"SO", '\x0E', "\n---- SO "},    {"DC1", '\x11', "\n---- DC1  "},
      {"DC3", '\x13', "\n---- DC3  "}, {"DC4", '\x14', "\n---- DC4  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = "A";
    bytes += c.code;
    bytes += "B";
    // B follows A where A ended: two writes and nothing between them.
    EXPECT_EQ(Draw(bytes), Then({"PTX_Write(\"A\")", "PTX_Write(\"B\")"}, kEnd));
    EXPECT_EQ(TraceCount(c.trace), 1u);
    const std::vector<std::string> expected = {"\n     TEXT: ", "A", c.trace, "\n     TEXT: ", "B"};
    const auto tail = TraceFrom("\n     TEXT: ");
    ASSERT_GE(tail.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + 5), expected);
    EXPECT_EQ(flt().state.line_no, 0);
    EXPECT_EQ(flt().state.cpi, 0);
  }
}

TEST_F(DispatchTest, TabBackspaceAndCarriageReturnMoveThePen) {
  struct Case {
    const char* name;
    std::string bytes;
    Calls body;
  };
  // CR and LF each return to the margin on their own, which is why CR LF gives PPS_AMI(720) twice
  // and a single downward move. A character that a backspace follows is written apart from the
  // text before it: "AB\b" gives "A" and then "B", because the B might still turn out to be one
  // half of an overstrike.
  const Case cases[] = {
      {"tab", "A\tB", {"PTX_Write(\"A\")", "PPS_Tab(720)", "PTX_Write(\"B\")"}},
      {"carriage return", "AB\rC", {"PTX_Write(\"AB\")", "PPS_AMI(720)", "PTX_Write(\"C\")"}},
      {"carriage return, line feed",
       "A\r\nB",
       {"PTX_Write(\"A\")", "PPS_AMI(720)", "PPS_AMI(720)", "PPS_RMB(240)", "PTX_Write(\"B\")"}},
      {"backspace at the margin", "\bA", {"PPS_BackCell(720)", "PTX_Write(\"A\")"}},
      {"backspace after a tab", "\t\bA", {"PPS_Tab(720)", "PPS_BackCell(720)", "PTX_Write(\"A\")"}},
      {"two backspaces",
       "AB\b\bC",
       {"PTX_Write(\"A\")", "PTX_Write(\"B\")", "PPS_BackCell(720)", "PPS_BackCell(720)",
        "PTX_Write(\"C\")"}},
      {"backspace at the end of the file",
       "AB\b",
       {"PTX_Write(\"A\")", "PTX_Write(\"B\")", "PPS_BackCell(720)"}},
      {"backspace before a line feed",
       "AB\b\nC",
       {"PTX_Write(\"A\")", "PTX_Write(\"B\")", "PPS_BackCell(720)", "PPS_AMI(720)", "PPS_RMB(240)",
        "PTX_Write(\"C\")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Draw(c.bytes), Then(c.body, kEnd));
  }
}

TEST_F(DispatchTest, OverstrikesAreReadAsTheyPrint) {
  struct Case {
    const char* name;
    std::string bytes;
    Calls body;
  };
  // The second argument of PTX_WriteStruck is 1 for a character struck over itself, 2 for one
  // combined with an underscore and 3 for both. Neighbouring cells of the same kind share a write,
  // so the four bold letters of NAME come out together, while a change back to plain text starts a
  // new write. Any other pair falls back to a real PPS_BackCell, and so does a pair with a control
  // code in between, as the VT row shows.
  const Case cases[] = {
      {"struck over itself",
       "xN\bNy",
       {"PTX_Write(\"x\")", "PTX_WriteStruck(\"N\",1,0)", "PTX_Write(\"y\")"}},
      {"a bold word in one write",
       "N\bNA\bAM\bME\bE\n",
       {"PTX_WriteStruck(\"NAME\",1,0)", "PPS_AMI(720)", "PPS_RMB(240)"}},
      {"underscore, then the letter",
       "_\bO_\bP.",
       {"PTX_WriteStruck(\"OP\",2,0)", "PTX_Write(\".\")"}},
      {"the letter, then an underscore", "O\b_", {"PTX_WriteStruck(\"O\",2,0)"}},
      {"underlined and bold", "_\bX\bX", {"PTX_WriteStruck(\"X\",3,0)"}},
      {"struck three times", "X\bX\bX", {"PTX_WriteStruck(\"X\",1,0)"}},
      {"two other characters share the cell",
       "ab\bc",
       {"PTX_Write(\"a\")", "PTX_Write(\"b\")", "PPS_BackCell(720)", "PTX_Write(\"c\")"}},
      {"bold, then plain", "B\bBx", {"PTX_WriteStruck(\"B\",1,0)", "PTX_Write(\"x\")"}},
      {"a control code between",
       "B\b\x0b"
       "B",
       {"PTX_Write(\"B\")", "PPS_BackCell(720)", "PTX_Write(\"B\")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Draw(c.bytes), Then(c.body, kEnd));
  }
}

// The face takes two UTF-16 units but one cell, so it is written whole and a single PPS_BackCell
// steps back over it. The literal is split after the byte-order mark because a hex escape takes in
// every hex digit that follows, and the "a" would otherwise become part of it.
TEST_F(DispatchTest, OverstruckPairOfSurrogatesIsDrawnWithWhatFollows) {
  // U+1F600 in UTF-8 after a byte-order mark, struck over by "x".
  EXPECT_EQ(Draw("\xEF\xBB\xBF"
                 "a\xF0\x9F\x98\x80\bx"),
            Then({"PTX_Write(\"a\")", "PTX_Write(\"\xF0\x9F\x98\x80\")", "PPS_BackCell(720)",
                  "PTX_Write(\"x\")"},
                 kEnd));
}

TEST_F(DispatchTest, PitchCodesEndTheRunAndSelectTheirFont) {
  // 12 characters per inch to begin with: local font id 3.
  Make("p\x0Fq\x12r");
  flt().SetPointSize(0);
  ASSERT_EQ(flt().OpenFile(0), 1);
  sink.Clear();
  ClearTrace();
  flt().CvtFile();
  Calls texts = sink.Texts();
  ASSERT_GE(texts.size(), 8u);
  EXPECT_EQ(texts[7], "FNT_SCFL(3)");
  EXPECT_EQ(Calls(texts.begin() + 8, texts.end()),
            Then({"PTX_Write(\"p\")", "FNT_SCFL(1)", "PTX_Write(\"q\")", "FNT_SCFL(5)",
                  "PTX_Write(\"r\")"},
                 kEnd));
  EXPECT_EQ(TraceCount("\n---- SI "), 1u);
  EXPECT_EQ(TraceCount("\n---- DC2  "), 1u);
  EXPECT_EQ(flt().state.cpi, 10);
  EXPECT_EQ(flt().state.local_font, 5u);
}

TEST_F(DispatchTest, OtherCodesAreTextOfTheRun) {
  std::string bytes = "a";
  std::u16string expected = u"a";
  for (int code = 1; code < 32; ++code) {
    // What is left after the skips is 1 to 7, 16, 21 to 26 and 28 to 31. Note that 26 is among
    // them: it is drawn as text and does not end the file.
    if (code == 8 || (code >= 9 && code <= 15) || code == 17 || code == 18 || code == 19 ||
        code == 20 || code == 27) {
      continue;
    }
    bytes += static_cast<char>(code);
    expected += static_cast<char16_t>(code);
  }
  bytes +=
      "\x7F"
      "%b";
  expected += u"\x7F%b";
  const Calls body = Draw(bytes);
  // One write plus the two closing calls. Had any of the codes ended the run, there would be more
  // than three calls here.
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(sink.CountOf("PTX_Write("), 1u);
  EXPECT_EQ(DrawnUnits(), expected);
  EXPECT_EQ(TraceCount("\n     TEXT: "), 1u);
}

TEST_F(DispatchTest, LineFeedReturnsToTheMarginAndMovesDownOneLine) {
  EXPECT_EQ(Draw("A\r\nB"), Then({"PTX_Write(\"A\")", "PPS_AMI(720)", "PPS_AMI(720)",
                                  "PPS_RMB(240)", "PTX_Write(\"B\")"},
                                 kEnd));
  EXPECT_EQ(TraceCount("\n---- CR "), 1u);
  EXPECT_EQ(TraceCount("\n---- LF "), 1u);
  EXPECT_EQ(flt().state.line_no, 1);

  // The move comes from the fields in force.
  Make("A\nB");
  flt().SetMarginLeft(1000);
  flt().SetLinesPerInch(8);
  ASSERT_EQ(flt().OpenFile(0), 1);
  sink.Clear();
  flt().CvtFile();
  const Calls texts = sink.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "PPS_AMI(1000)"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "PPS_RMB(180)"), texts.end());
}

// The run holds 1024 units and is flushed when one more arrives, not at the moment it becomes
// full. Exactly 1024 letters thus give one write at the end of the page, with no empty write after
// it, and 1025 give 1024 and 1.
TEST_F(DispatchTest, RunIsWrittenWhenFullBeforeTheNextUnit) {
  struct Case {
    const char* name;
    std::size_t letters;
    std::vector<std::size_t> writes;
  };
  const Case cases[] = {
      {"one short of full", 1023, {1023}},         {"exactly full", 1024, {1024}},
      {"the 1025th flushes", 1025, {1024, 1}},     {"two full runs", 2048, {1024, 1024}},
      {"two full and one", 2049, {1024, 1024, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    // The letters cycle through the alphabet, so a unit dropped or repeated at a flush would shift
    // everything behind it and fail the comparison of units.
    for (std::size_t i = 0; i < c.letters; ++i) bytes += static_cast<char>('a' + i % 26);
    Draw(bytes);
    std::vector<std::size_t> writes;
    for (const auto& call : sink.calls()) {
      // The opening bracket in the prefix keeps PTX_WriteHilited and PTX_WriteStruck out of the
      // count.
      if (call.text.rfind("PTX_Write(", 0) == 0) writes.push_back(call.units.size());
    }
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(TraceCount("\n     TEXT: "), c.writes.size());
    EXPECT_EQ(DrawnUnits(), std::u16string(bytes.begin(), bytes.end()));
  }
}

TEST_F(DispatchTest, SurrogatePairIsNeverSplitBetweenRuns) {
  struct Case {
    const char* name;
    std::size_t letters;  // before the faces
    std::size_t faces;    // U+1F600, two units each
    std::vector<std::size_t> writes;
  };
  // A pair that does not fit whole goes to the next run, which leaves the current one a unit
  // short. With one letter and 600 faces, the first run takes 1 + 2 * 511 = 1023 units and the
  // other 89 faces make 178. With faces alone the pairs fall evenly: 2200 units split into 1024,
  // 1024 and 152.
  const Case cases[] = {
      {"pair in the last two places", 1022, 1, {1024}},
      {"pair across the run's end", 1023, 1, {1023, 2}},
      {"one letter and 600 faces", 1, 600, {1023, 178}},
      {"faces only, two runs and a bit", 0, 1100, {1024, 1024, 152}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string units(c.letters, u'a');
    for (std::size_t i = 0; i < c.faces; ++i) units += u"\U0001F600";
    // The byte-order mark FF FE announces little-endian UTF-16, so the loop below puts out the low
    // byte of each unit first.
    std::string bytes = "\xFF\xFE";
    for (char16_t u : units) {
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>(u >> 8);
    }
    Draw(bytes);
    std::vector<std::size_t> writes;
    for (const auto& call : sink.calls()) {
      if (call.text.rfind("PTX_Write(", 0) != 0) continue;
      writes.push_back(call.units.size());
      const char16_t last = call.units.back();
      // High surrogates run from D800 to DBFF. One at the end of a write means its low half went
      // into the next write, and neither half can be drawn alone.
      EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "a run ends in a high surrogate";
    }
    EXPECT_EQ(writes, c.writes);
    EXPECT_TRUE(DrawnUnits() == units);
  }
}

TEST_F(DispatchTest, FlushRunWritesAndTracesOnlyAHeldRun) {
  Open("xy");
  sink.Clear();
  ClearTrace();
  EXPECT_EQ(flt().FlushRun(), 0);
  EXPECT_TRUE(sink.calls().empty());
  EXPECT_TRUE(trace.empty());

  FetchFirst();
  flt().OnPrintable();
  ASSERT_EQ(flt().GetNextChar(1), 0);
  flt().OnPrintable();
  EXPECT_EQ(flt().run_length, 2);
  EXPECT_EQ(flt().run_at, flt().run_units + 2);
  EXPECT_TRUE(sink.calls().empty());
  ClearTrace();
  EXPECT_EQ(flt().FlushRun(), 0);
  EXPECT_EQ(sink.Texts(), Calls{"PTX_Write(\"xy\")"});
  EXPECT_EQ(trace, (std::vector<std::string>{"\n     TEXT: ", "xy"}));
  EXPECT_EQ(flt().run_length, 0);
  EXPECT_EQ(flt().run_at, flt().run_units);
}

// The text must not be used as a format string. If it were, "%%" would shrink to "%", and "%s" and
// "%n" would reach for arguments that nobody passed.
TEST_F(DispatchTest, RunTextReachesTheTraceAsData) {
  Draw("100% %d %s %n%%\n");
  EXPECT_EQ(TraceCount("100% %d %s %n%%"), 1u);
}

TEST_F(DispatchTest, LookAheadShowsTheNextUnitAndKeepsThePosition) {
  Open("ab");
  FetchFirst();
  ASSERT_EQ(flt().current, u'a');
  const uint32_t fpos = flt().state.position;
  const uint16_t left = flt().units_left;
  EXPECT_TRUE(flt().LookAhead());
  EXPECT_EQ(flt().current, u'b');
  EXPECT_EQ(flt().state.position, fpos);
  EXPECT_EQ(flt().units_left, left);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().current, u'b');
  EXPECT_EQ(flt().state.position, 2u);
  // At the end of the file nothing is pushed back.
  EXPECT_FALSE(flt().LookAhead());
  EXPECT_EQ(flt().current, 0);
  EXPECT_EQ(flt().state.position, 2u);
  EXPECT_EQ(flt().GetNextChar(1), 1);
}

TEST_F(DispatchTest, LookAheadAcrossABlockEndRefillsAndPushesBack) {
  std::string bytes(AscFlt::kBlockBytes, 'x');
  bytes += "yz";
  Open(bytes);
  flt().RestartAt(0);
  for (uint32_t i = 0; i < AscFlt::kBlockBytes; ++i) ASSERT_EQ(flt().GetNextChar(1), 0);
  ASSERT_EQ(flt().units_left, 0);
  ASSERT_EQ(flt().state.position, AscFlt::kBlockBytes);
  EXPECT_TRUE(flt().LookAhead());
  EXPECT_EQ(flt().current, u'y');
  EXPECT_EQ(flt().state.position, AscFlt::kBlockBytes);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().current, u'y');
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().current, u'z');
  EXPECT_EQ(flt().state.position, AscFlt::kBlockBytes + 2);
}

TEST_F(DispatchTest, PageEndHandlersAnswerByLineCountLookAheadAndPageEnd) {
  struct Case {
    const char* name;
    std::string bytes;  // the first unit is the one handled
    int32_t lines_per_page;
    int32_t line_no;   // lines counted before
    int32_t page_end;  // what BDT_PAG_End answers
    uint16_t answer;
    bool page_ended;
    int32_t line_no_after;
  };
  const Case cases[] = {
      {"LF below the limit", "\nx", 60, 10, 1, 1, false, 11},
      {"LF fills the page", "\nx", 60, 59, 1, 2, true, 60},
      {"LF fills, page end stops", "\nx", 60, 59, 0, 0, true, 60},
      {"LF fills, only high bits set", "\nx", 60, 59, 0x10000, 0, true, 60},
      {"LF fills, low bits set", "\nx", 60, 59, 0x10001, 2, true, 60},
      {"LF fills, page end -1", "\nx", 60, 59, -1, 2, true, 60},
      {"LF fills before a form feed", "\n\fx", 60, 59, 1, 1, false, 60},
      {"LF fills at the end of the file", "\n", 60, 59, 1, 1, false, 60},
      {"LF fills, then only line ends", "\n\r\n\n", 60, 59, 1, 1, false, 60},
      {"LF fills, then a blank", "\n\n ", 60, 59, 1, 2, true, 60},
      {"LF over a lowered limit", "\nx", 5, 9, 1, 2, true, 10},
      {"LF with no lines per page", "\nx", 0, 0, 1, 2, true, 1},
      {"LF with one line per page", "\nx", 1, 0, 1, 2, true, 1},
      {"FF with more after it", "\fx", 60, 7, 1, 2, true, 0},
      {"FF, page end stops", "\fx", 60, 7, 0, 0, true, 7},
      {"FF on an empty page", "\f\f", 60, 0, 1, 2, true, 0},
      {"FF last in the file", "\f", 60, 7, 1, 1, false, 7},
      {"FF, then only line ends", "\f\r\n\n", 60, 7, 1, 1, false, 7},
      {"FF, then an escape sequence",
       "\f\n\x1B"
       "E",
       60, 7, 1, 2, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.bytes);
    bdt::SetPageEndAnswers(bdt, {}, c.page_end);
    FetchFirst();
    flt().state.lines_per_page = c.lines_per_page;
    flt().state.line_no = c.line_no;
    flt().current_page = 4;
    sink.Clear();
    ClearTrace();
    const bool lf = c.bytes[0] == '\n';
    EXPECT_EQ(lf ? flt().OnLF() : flt().OnFF(), c.answer);
    EXPECT_EQ(flt().state.line_no, c.line_no_after);
    EXPECT_EQ(flt().current_page, c.page_ended ? 5u : 4u);
    Calls expected;
    if (lf) expected = {"PPS_AMI(720)", "PPS_RMB(240)"};
    if (c.page_ended) expected.push_back("PAG_End()");
    EXPECT_EQ(sink.Texts(), expected);
    std::vector<std::string> expected_trace = {lf ? "\n---- LF " : "\n---- FF "};
    if (c.page_ended) expected_trace.push_back("\n-- PAG_End");
    // A look-ahead may read a block; only the handler's own texts count.
    std::vector<std::string> own;
    for (const auto& t : trace) {
      if (t.rfind("\n--", 0) == 0) own.push_back(t);
    }
    EXPECT_EQ(own, expected_trace);
    // The look-ahead consumed nothing: the next fetch gives the unit after
    // the handled one. Only line ends after a page end that make no page
    // go with it: the reader then stands at the end of the file.
    const bool blank_tail = c.bytes.find_first_not_of("\r\n", 1) == std::string::npos;
    if (c.bytes.size() > 1 && blank_tail) {
      EXPECT_EQ(flt().GetNextChar(1), 1);
    } else if (c.bytes.size() > 1) {
      ASSERT_EQ(flt().GetNextChar(1), 0);
      EXPECT_EQ(flt().current, static_cast<char16_t>(c.bytes[1]));
    }
  }
}

// The run in front of a hit is written without the trace entry that other flushes make, so the
// trace holds less text than was drawn.
TEST_F(DispatchTest, HitIsWrittenHighlightedAfterTheRunWithoutATraceLine) {
  EXPECT_EQ(Draw("xaby", u"ab"),
            Then({"PTX_Write(\"x\")", "PTX_WriteHilited(\"ab\")", "PTX_Write(\"y\")"}, kEnd));
  // Only the run at the end of the page is traced.
  EXPECT_EQ(TraceCount("\n     TEXT: "), 1u);
  EXPECT_EQ(TraceCount("y"), 1u);
  EXPECT_EQ(TraceCount("x"), 0u);
}

TEST_F(DispatchTest, HighlightCases) {
  struct Case {
    const char* name;
    std::string bytes;
    const char16_t* search;
    // With 1 the search ignores case, so "ab" finds "AB"; with 0 it does not.
    uint32_t flags;
    Calls body;
  };
  // With 1023 letters held, a hit of two units would cross the limit of 1024. The run is written
  // first and the hit goes out in one piece.
  const std::string full_run(1023, 'r');
  const std::string run_call = "PTX_Write(\"" + full_run + "\")";
  // The search goes on behind a hit, so "aaaa" holds two hits of "aa", not three. Control codes
  // inside a hit still act: the highlighted text is split around them and goes on afterwards. An
  // "E" that belongs to an escape sequence is not a hit, but the next one is. A struck cell that
  // is part of a hit has 1 as the third argument of PTX_WriteStruck. In "a\bxy" the "a" shares its
  // cell with the first letter of the hit and is highlighted too. A hit that begins with a tab
  // draws no highlight.
  const Case cases[] = {
      {"hit where the run would be full",
       full_run + "abz",
       u"ab",
       0,
       {run_call, "PTX_WriteHilited(\"ab\")", "PTX_Write(\"z\")"}},
      {"hit at the start of the page",
       "abab",
       u"ab",
       0,
       {"PTX_WriteHilited(\"ab\")", "PTX_WriteHilited(\"ab\")"}},
      {"overlapping occurrences",
       "aaaa",
       u"aa",
       0,
       {"PTX_WriteHilited(\"aa\")", "PTX_WriteHilited(\"aa\")"}},
      {"hit holding a line feed",
       "xa\nby",
       u"a\nb",
       0,
       {"PTX_Write(\"x\")", "PTX_WriteHilited(\"a\")", "PPS_AMI(720)", "PPS_RMB(240)",
        "PTX_WriteHilited(\"b\")", "PTX_Write(\"y\")"}},
      {"hit holding an escape sequence",
       "xa\x1b"
       "Eby",
       u"a\x1b"
       "Eb",
       0,
       {"PTX_Write(\"x\")", "PTX_WriteHilited(\"a\")", "FNT_SCFL(7)", "PTX_WriteHilited(\"b\")",
        "PTX_Write(\"y\")"}},
      {"hit ending in a line feed",
       "Or\nx",
       u"Or\n",
       0,
       {"PTX_WriteHilited(\"Or\")", "PPS_AMI(720)", "PPS_RMB(240)", "PTX_Write(\"x\")"}},
      {"hit through an overstrike",
       "xN\bNAy",
       u"NA",
       0,
       {"PTX_Write(\"x\")", "PTX_WriteStruck(\"N\",1,1)", "PTX_WriteHilited(\"A\")",
        "PTX_Write(\"y\")"}},
      {"hit after a backspace",
       "a\bxy",
       u"xy",
       0,
       {"PTX_WriteHilited(\"a\")", "PPS_BackCell(720)", "PTX_WriteHilited(\"xy\")"}},
      {"hit after an escape sequence",
       "\x1B"
       "EEx",
       u"E",
       0,
       {"FNT_SCFL(7)", "PTX_WriteHilited(\"E\")", "PTX_Write(\"x\")"}},
      {"hit beginning with a tab",
       "a\txy",
       u"\tx",
       0,
       {"PTX_Write(\"a\")", "PPS_Tab(720)", "PTX_Write(\"xy\")"}},
      {"file's own units drawn",
       "xABy",
       u"ab",
       1,
       {"PTX_Write(\"x\")", "PTX_WriteHilited(\"AB\")", "PTX_Write(\"y\")"}},
      {"case kept without the flag", "xABy", u"ab", 0, {"PTX_Write(\"xABy\")"}},
      {"text longer than the file", "ab", u"abc", 0, {"PTX_Write(\"ab\")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Draw(c.bytes, c.search, c.flags), Then(c.body, kEnd));
  }
}

TEST_F(DispatchTest, LineFeedInsideAHitMovesAndCounts) {
  Make("a\nb\nc");
  flt().SetLinesPerPage(1);
  ASSERT_EQ(flt().OpenFile(0), 1);
  flt().SetSearchText(u"a\nb", 0);
  sink.Clear();
  flt().CvtFile();
  // Each line feed ends a page, as without the highlight; the hit is
  // highlighted up to the page end that cuts it.
  EXPECT_EQ(sink.CountOf("PAG_Begin"), 3u);
  EXPECT_EQ(sink.CountOf("PPS_AMI"), 2u);
  EXPECT_EQ(sink.CountOf("PTX_WriteHilited(\"a\")"), 1u);
  EXPECT_EQ(sink.CountOf("PTX_Write(\"b\")"), 1u);
  EXPECT_EQ(flt().current_page, 3u);
}

TEST_F(DispatchTest, EmptySearchTextDrawsEveryUnitOnce) {
  const std::string bytes =
      "abc\r\nde\tf\x1B"
      "Eg\fhij";
  const Calls plain = Draw(bytes);
  const std::u16string plain_units = DrawnUnits();
  const Calls empty = Draw(bytes, u"");
  EXPECT_EQ(flt().search_length, 0);
  EXPECT_EQ(empty, plain);
  EXPECT_EQ(DrawnUnits(), plain_units);
  EXPECT_EQ(sink.CountOf("PTX_WriteHilited"), 0u);
}

TEST_F(DispatchTest, NullSearchTextStopsTheHighlight) {
  Open("xaby");
  flt().SetSearchText(u"ab", 0);
  flt().SetSearchText(nullptr, 0);
  EXPECT_EQ(flt().search_length, 2);
  sink.Clear();
  flt().CvtFile();
  EXPECT_EQ(sink.CountOf("PTX_WriteHilited"), 0u);
  EXPECT_EQ(sink.CountOf("PTX_Write(\"xaby\")"), 1u);
}

}  // namespace
}  // namespace kxv::test
