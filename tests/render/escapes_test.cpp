// The escape sequences: every command of the table, what it changes, what
// it traces, and what the caller fetches after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

using namespace std::string_literals;

// The fields that a sequence may change.
struct Layout {
  // Held in 1/1440 inch: 240 is 1/6 inch, 180 is 1/8 inch and 140 is 7/72 inch.
  int32_t spacing;
  // The numerator that ESC A stores and ESC 2 turns into a spacing at 20 units each, so 36 gives
  // 36 * 20 = 720. It is compared apart from the spacing because ESC A alone must leave the
  // spacing as it was.
  int32_t spacing_n;
  int32_t lines_per_page;
  uint16_t cpi;
  uint32_t emphasis;
  // Follows pitch and emphasis together: 12 per inch expects 3 when plain and 4 when emphasised,
  // and 10 per inch expects 6 when emphasised. It must agree with the FNT_SCFL call listed in the
  // same case.
  uint32_t font_lid;

  // Compares all six fields, so a case also fails when a command touches a field that its change
  // function does not mention.
  bool operator==(const Layout&) const = default;
};

// Lets googletest print both sides of a failed comparison by field name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Layout& l) {
  return os << "{spacing " << l.spacing << ", N " << l.spacing_n << ", lines " << l.lines_per_page
            << ", cpi " << l.cpi << ", emphasis " << l.emphasis << ", lid " << l.font_lid << "}";
}

// Filled by position, so the order must follow the declaration of Layout. The first three fields
// share one type, and swapping them would still compile.
Layout LayoutOf(const AscFlt& f) {
  return {f.state.line_spacing, f.state.spacing_numerator, f.state.lines_per_page,
          f.state.cpi,          f.state.emphasis,          f.state.local_font};
}

struct EscCase {
  std::string name;
  // A std::string because parameters may be NUL. A literal with an embedded NUL needs the s
  // suffix, or it would be cut there and the case would test a shorter file.
  std::string after_esc;                // the bytes of the file after ESC
  // Runs after the file is opened and before the first fetch, so the values it sets belong to the
  // state that the expectation starts from.
  std::function<void(AscFlt&)> setup;   // before the sequence
  std::function<void(Layout&)> change;  // expected change of the fields
  std::vector<std::string> trace;       // the trace of the sequence
  // Compared with everything the sink received, in order; an empty list therefore demands that the
  // sequence makes no sink call.
  std::vector<std::string> fonts;       // selections made
  int next;                             // the unit fetched next, -1 end of file
};

void Nothing(AscFlt&) {}
void NoChange(Layout&) {}

class EscapesTest : public FilterFixture {
 protected:
  // Applies the expected change to a snapshot of the real state instead of comparing with fixed
  // values, so a case names only what differs from the state after opening and setup.
  void Run(const EscCase& c) {
    SCOPED_TRACE(c.name);
    // Behind a UTF-8 mark, so that a command or parameter may be any unit.
    Open("\xEF\xBB\xBF\x1B"s + c.after_esc);
    c.setup(flt());
    ASSERT_EQ(flt().GetNextChar(1), 0);
    ASSERT_EQ(flt().current, 0x1B);
    // Must be taken before OnESC runs, with the ESC already fetched; a later snapshot would
    // contain the command's own effect and hide it.
    Layout expected = LayoutOf(flt());
    c.change(expected);
    // Drops the calls and trace entries made while opening, so that only those of the sequence are
    // compared.
    sink.Clear();
    ClearTrace();
    // The result is 1 for unknown commands and for sequences cut by the end of the file as well.
    EXPECT_EQ(flt().OnESC(), 1);
    EXPECT_EQ(LayoutOf(flt()), expected);
    // Only the sequence's own entries: at the end of the file the reader
    // also traces its read.
    std::vector<std::string> own;
    for (const auto& t : trace) {
      if (t.rfind("\n---- ", 0) == 0) own.push_back(t);
    }
    EXPECT_EQ(own, c.trace);
    EXPECT_EQ(sink.Texts(), c.fonts);
    // Shows that the sequence consumed exactly its parameters: one unit too few would return a
    // parameter here, one too many would swallow the q and report the end.
    const uint16_t end = flt().GetNextChar(1);
    if (c.next < 0) {
      EXPECT_EQ(end, 1);
    } else {
      EXPECT_EQ(end, 0);
      EXPECT_EQ(flt().current, static_cast<char16_t>(c.next));
    }
  }
};

// A sequence that only traces, followed by the letter q.
EscCase TraceOnly(char command, const char* text) {
  return {"ESC "s + command, std::string(1, command) + "q", Nothing, NoChange, {text}, {}, 'q'};
}

// The code is expected in upper-case hex without leading zeros, so a newline is "A" and NUL is
// "0". The command is a std::string so that NUL can be passed at all.
EscCase Unknown(const std::string& command, const char* hex) {
  const int next = 'q';
  return {"unknown ESC " + std::string(hex),
          command + "q",
          Nothing,
          NoChange,
          {"\n---- unknown ESC: "s + hex},
          {},
          next};
}

TEST_F(EscapesTest, CommandTable) {
  // In the ESC C cases with NUL, the lines are inches * 1440 / spacing with the fraction dropped:
  // 11 inches are 15840 units, giving 66 lines at 240, 88 at 180 and 113 at 140. A spacing of 0
  // must not divide; the count becomes the largest int32_t instead.
  const std::vector<EscCase> cases = {
      TraceOnly('-', "\n---- ESCul "),
      {"ESC 0", "0q", Nothing, [](Layout& l) { l.spacing = 180; }, {"\n---- ESC0 "}, {}, 'q'},
      {"ESC 1", "1q", Nothing, [](Layout& l) { l.spacing = 140; }, {"\n---- ESC1 "}, {}, 'q'},
      {"ESC 2 right after OpenFile",
       "2q",
       Nothing,
       [](Layout& l) { l.spacing = 240; },
       {"\n---- ESC2 "},
       {},
       'q'},
      {"ESC 2 with numerator 36",
       "2q",
       [](AscFlt& f) { f.state.spacing_numerator = 36; },
       [](Layout& l) { l.spacing = 720; },
       {"\n---- ESC2 "},
       {},
       'q'},
      {"ESC 2 with numerator 0",
       "2q",
       [](AscFlt& f) { f.state.spacing_numerator = 0; },
       [](Layout& l) { l.spacing = 0; },
       {"\n---- ESC2 "},
       {},
       'q'},
      {"ESC 2 with numerator 65535",
       "2q",
       [](AscFlt& f) { f.state.spacing_numerator = 65535; },
       [](Layout& l) { l.spacing = 65535 * 20; },
       {"\n---- ESC2 "},
       {},
       'q'},
      TraceOnly('3', "\n---- ESC3 "),
      TraceOnly('4', "\n---- ESC4 "),
      TraceOnly('5', "\n---- ESC5 "),
      TraceOnly('6', "\n---- ESC6 "),
      TraceOnly('7', "\n---- ESC7 "),
      {"ESC : after SI",
       ":q",
       [](AscFlt& f) {
         f.state.cpi = 17;
         f.state.emphasis = 1;
       },
       [](Layout& l) {
         // Only the pitch changes. The emphasis set before stays at 1, which is why font 4 is
         // expected and not the plain 3.
         l.cpi = 12;
         l.font_lid = 4;
       },
       {"\n---- ESC12 "},
       {"FNT_SCFL(4)"},
       'q'},
      TraceOnly('=', "\n---- ESCeq "),
      {"ESC A with 36",
       "A$q",
       Nothing,
       [](Layout& l) { l.spacing_n = 36; },
       {"\n---- ESCA "},
       {},
       'q'},
      {"ESC A with 0",
       "A\0q"s,
       Nothing,
       [](Layout& l) { l.spacing_n = 0; },
       {"\n---- ESCA "},
       {},
       'q'},
      TraceOnly('B', "\n---- ESCB "),
      {"ESC C with B",
       "CBq",
       Nothing,
       [](Layout& l) { l.lines_per_page = 66; },
       {"\n---- ESCC    66"},
       {},
       'q'},
      {"ESC C NUL 11",
       "C\0\x0Bq"s,
       Nothing,
       [](Layout& l) { l.lines_per_page = 66; },
       {"\n---- ESCC    66"},
       {},
       'q'},
      {"ESC C NUL 11 at spacing 180",
       "C\0\x0Bq"s,
       [](AscFlt& f) { f.state.line_spacing = 180; },
       [](Layout& l) { l.lines_per_page = 88; },
       {"\n---- ESCC    88"},
       {},
       'q'},
      {"ESC C NUL 11 at spacing 140",
       "C\0\x0Bq"s,
       [](AscFlt& f) { f.state.line_spacing = 140; },
       [](Layout& l) { l.lines_per_page = 113; },
       {"\n---- ESCC    113"},
       {},
       'q'},
      {"ESC C NUL NUL",
       "C\0\0q"s,
       Nothing,
       [](Layout& l) { l.lines_per_page = 0; },
       {"\n---- ESCC    0"},
       {},
       'q'},
      {"ESC C NUL 11 at spacing 0",
       "C\0\x0Bq"s,
       [](AscFlt& f) { f.state.line_spacing = 0; },
       [](Layout& l) { l.lines_per_page = 2147483647; },
       {"\n---- ESCC    2147483647"},
       {},
       'q'},
      TraceOnly('D', "\n---- ESCD "),
      {"ESC E",
       "Eq",
       [](AscFlt& f) { f.state.cpi = 12; },
       [](Layout& l) {
         // The pitch stays at 12, so emphasis alone moves the selection from 3 to 4.
         l.emphasis = 1;
         l.font_lid = 4;
       },
       {"\n---- ESCE "},
       {"FNT_SCFL(4)"},
       'q'},
      {"ESC F",
       "Fq",
       [](AscFlt& f) {
         f.state.cpi = 12;
         f.state.emphasis = 1;
       },
       [](Layout& l) {
         l.emphasis = 0;
         l.font_lid = 3;
       },
       {"\n---- ESCF "},
       {"FNT_SCFL(3)"},
       'q'},
      {"ESC G",
       "Gq",
       [](AscFlt& f) { f.state.cpi = 10; },
       [](Layout& l) {
         // ESC G sets the same field as ESC E; there is no separate state for double strike.
         l.emphasis = 1;
         l.font_lid = 6;
       },
       {"\n---- ESCG "},
       {"FNT_SCFL(6)"},
       'q'},
      {"ESC H ends an emphasis of ESC E",
       "Hq",
       [](AscFlt& f) {
         f.state.cpi = 17;
         f.state.emphasis = 1;
       },
       [](Layout& l) {
         // Because ESC E and ESC G share one field, ESC H clears it whichever of them set it.
         l.emphasis = 0;
         l.font_lid = 1;
       },
       {"\n---- ESCH "},
       {"FNT_SCFL(1)"},
       'q'},
      {"ESC F when not emphasised still selects",
       "Fq",
       Nothing,
       [](Layout& l) { l.font_lid = 7; },
       {"\n---- ESCF "},
       {"FNT_SCFL(7)"},
       'q'},
      TraceOnly('I', "\n---- ESCI "),
      TraceOnly('J', "\n---- ESCJ "),
      TraceOnly('K', "\n---- ESCK "),
      TraceOnly('L', "\n---- ESCL "),
      TraceOnly('N', "\n---- ESCN "),
      Unknown("M", "4D"),
      Unknown("8", "38"),
      Unknown(".", "2E"),
      Unknown("@", "40"),
      Unknown("e", "65"),
      Unknown("O", "4F"),
      Unknown("\x1B", "1B"),
      Unknown("\n", "A"),
      Unknown("\0"s, "0"),
      Unknown(",", "2C"),
      // A command beyond one byte: the translated unit counts, not a byte.
      {"unknown ESC U+00E9 (UTF-8)",
       "\xC3\xA9q",
       Nothing,
       NoChange,
       {"\n---- unknown ESC: E9"},
       {},
       'q'},
      // Parameters are decoded units too.
      {"ESC A with U+0100",
       "A\xC4\x80q",
       Nothing,
       [](Layout& l) { l.spacing_n = 256; },
       {"\n---- ESCA "},
       {},
       'q'},
  };
  // An ASSERT that fails inside Run leaves only that call, so the remaining cases are still tried.
  for (const EscCase& c : cases) Run(c);
}

TEST_F(EscapesTest, EndOfFileInsideASequence) {
  // A missing parameter is handled per command: ESC A keeps the numerator, ESC C keeps the 60
  // lines and still traces them, and ESC C NUL counts as 0 inches. At spacing 0 even those 0
  // inches give the largest int32_t.
  const std::vector<EscCase> cases = {
      {"after ESC", "", Nothing, NoChange, {}, {}, -1},
      {"after ESC A", "A", Nothing, NoChange, {"\n---- ESCA "}, {}, -1},
      {"after ESC C", "C", Nothing, NoChange, {"\n---- ESCC    60"}, {}, -1},
      {"after ESC C NUL",
       "C\0"s,
       Nothing,
       [](Layout& l) { l.lines_per_page = 0; },
       {"\n---- ESCC    0"},
       {},
       -1},
      {"after ESC C NUL at spacing 0",
       "C\0"s,
       [](AscFlt& f) { f.state.line_spacing = 0; },
       [](Layout& l) { l.lines_per_page = 2147483647; },
       {"\n---- ESCC    2147483647"},
       {},
       -1},
      {"after ESC E",
       "E",
       Nothing,
       [](Layout& l) { l.emphasis = 1; },
       {"\n---- ESCE "},
       {"FNT_SCFL(7)"},
       -1},
  };
  for (const EscCase& c : cases) Run(c);
}

// The literal is split after an ESC wherever a hex digit follows, since a hex escape takes in
// every hex digit after it: "\x1BA" would be one escape, not ESC and A.
TEST_F(EscapesTest, SequenceOfSequences) {
  // ESC A $ then ESC 2: the numerator takes effect only at ESC 2.
  Open(
      "\x1B"
      "A$"
      "x"
      "\x1B"
      "2"
      "\x1B"
      "0\x1B"
      "1"
      "y");
  AscFlt& f = flt();
  auto next = [&] { return f.GetNextChar(1) == 0 ? static_cast<int>(f.current) : -1; };
  ASSERT_EQ(next(), 0x1B);
  f.OnESC();
  EXPECT_EQ(f.state.line_spacing, 240);
  EXPECT_EQ(next(), 'x');
  ASSERT_EQ(next(), 0x1B);
  f.OnESC();
  // The stored 36 now counts: 36 * 20 = 720.
  EXPECT_EQ(f.state.line_spacing, 720);
  ASSERT_EQ(next(), 0x1B);
  f.OnESC();
  ASSERT_EQ(next(), 0x1B);
  f.OnESC();
  // ESC 1 sets its fixed spacing and ignores the numerator 36, which is still stored.
  EXPECT_EQ(f.state.line_spacing, 140);
  EXPECT_EQ(next(), 'y');
}

}  // namespace
}  // namespace kxv::test
