// The command table: every row of the printer's table run as the drawing
// runs it (one case per row, and the test fails for a row without its
// case), the rows that the scan and the search run, the three ways of
// reading parameters, and a table swapped in for another command set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "host/printer_state.h"
#include "input/layout_codes.h"
#include "render/command_table.h"
#include "render/layout_dispatch.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

using namespace std::string_literals;
using Calls = std::vector<std::string>;

// The bytes that select a row: its control code, or ESC and its command.
std::string KeyOf(const Command& row) {
  std::string key(1, static_cast<char>(row.lead));
  if (row.IsEscape()) key.push_back(static_cast<char>(row.code));
  return key;
}

std::string NameOf(const std::string& key) {
  std::string name;
  for (unsigned char c : key) {
    if (!name.empty()) name += ' ';
    if (c == 27) {
      name += "ESC";
    } else if (c < 32) {
      name += "0x" + std::to_string(c / 16) + "0123456789ABCDEF"[c % 16];
    } else {
      name += static_cast<char>(c);
    }
  }
  return name;
}

struct RowCase {
  std::string after;                          // the bytes after the row's own, up to "q"
  std::function<void(AscFlt&)> setup;         // before the row runs
  std::function<void(PrinterState&)> change;  // its change of the printer state
  Calls calls;                                // what it draws
  std::vector<std::string> trace;             // what it traces
  uint16_t answer = kGoOn;                    // what DispatchChar answers
};

void Nothing(AscFlt&) {}
void NoChange(PrinterState&) {}

// One case per row of IbmCommands(), by the row's bytes. A file of the
// case is: a UTF-8 mark, the row's bytes, `after`, and "q", which must be
// the next unit after the row ran.
const std::map<std::string, RowCase>& IbmCases() {
  static const std::map<std::string, RowCase> cases = {
      {"\0"s, {"", Nothing, NoChange, {}, {"\n---- NUL  "}}},
      {"\b", {"", Nothing, NoChange, {"PPS_BackCell(720)"}, {"\n---- BS "}}},
      {"\t", {"", Nothing, NoChange, {"PPS_Tab(720)"}, {"\n---- HT "}}},
      {"\n",
       {"",
        Nothing,
        [](PrinterState& s) { s.line_no = 1; },
        {"PPS_AMI(720)", "PPS_RMB(240)"},
        {"\n---- LF "}}},
      {"\v", {"", Nothing, NoChange, {}, {"\n---- VT "}}},
      {"\f",
       {"",
        [](AscFlt& f) { f.state.line_no = 7; },
        [](PrinterState& s) { s.line_no = 0; },
        {"PAG_End()"},
        {"\n---- FF ", "\n-- PAG_End"},
        kNewPage}},
      {"\r", {"", Nothing, NoChange, {"PPS_AMI(720)"}, {"\n---- CR "}}},
      {"\x0E", {"", Nothing, NoChange, {}, {"\n---- SO "}}},
      {"\x0F",
       {"",
        Nothing,
        [](PrinterState& s) {
          s.cpi = 17;
          s.local_font = 1;
        },
        {"FNT_SCFL(1)"},
        {"\n---- SI "}}},
      {"\x11", {"", Nothing, NoChange, {}, {"\n---- DC1  "}}},
      {"\x12",
       {"",
        Nothing,
        [](PrinterState& s) {
          s.cpi = 10;
          s.local_font = 5;
        },
        {"FNT_SCFL(5)"},
        {"\n---- DC2  "}}},
      {"\x13", {"", Nothing, NoChange, {}, {"\n---- DC3  "}}},
      {"\x14", {"", Nothing, NoChange, {}, {"\n---- DC4  "}}},
      // ESC itself: the command unit after it decides; one without a row
      // is traced as unknown and dropped.
      {"\x1B", {"M", Nothing, NoChange, {}, {"\n---- unknown ESC: 4D"}}},
      {"\x1B-", {"", Nothing, NoChange, {}, {"\n---- ESCul "}}},
      // A control sequence up to its final unit: SGR bold, a colour of
      // the 256 and a background of 24 bits.
      {"\x1B[",
       {"1;38;5;208;48;2;1;2;3m",
        Nothing,
        [](PrinterState& s) {
          s.text_attributes = kBdtTextBold;
          s.foreground = kBdtColorSet | 0xFF8700;
          s.background = kBdtColorSet | 0x010203;
        },
        {"PTX_SetAttributes(1,33523456,16843267)"},
        {"\n---- CSI "}}},
      {"\x1B"
       "0",
       {"", Nothing, [](PrinterState& s) { s.line_spacing = 180; }, {}, {"\n---- ESC0 "}}},
      {"\x1B"
       "1",
       {"", Nothing, [](PrinterState& s) { s.line_spacing = 140; }, {}, {"\n---- ESC1 "}}},
      {"\x1B"
       "2",
       {"",
        [](AscFlt& f) { f.state.spacing_numerator = 36; },
        [](PrinterState& s) { s.line_spacing = 720; },
        {},
        {"\n---- ESC2 "}}},
      {"\x1B"
       "3",
       {"", Nothing, NoChange, {}, {"\n---- ESC3 "}}},
      {"\x1B"
       "4",
       {"", Nothing, NoChange, {}, {"\n---- ESC4 "}}},
      {"\x1B"
       "5",
       {"", Nothing, NoChange, {}, {"\n---- ESC5 "}}},
      {"\x1B"
       "6",
       {"", Nothing, NoChange, {}, {"\n---- ESC6 "}}},
      {"\x1B"
       "7",
       {"", Nothing, NoChange, {}, {"\n---- ESC7 "}}},
      {"\x1B:",
       {"",
        Nothing,
        [](PrinterState& s) {
          s.cpi = 12;
          s.local_font = 3;
        },
        {"FNT_SCFL(3)"},
        {"\n---- ESC12 "}}},
      {"\x1B=", {"", Nothing, NoChange, {}, {"\n---- ESCeq "}}},
      {"\x1B"
       "A",
       {"$", Nothing, [](PrinterState& s) { s.spacing_numerator = 36; }, {}, {"\n---- ESCA "}}},
      {"\x1B"
       "B",
       {"", Nothing, NoChange, {}, {"\n---- ESCB "}}},
      {"\x1B"
       "C",
       {"\0\x0B"s,
        [](AscFlt& f) { f.state.line_spacing = 180; },
        [](PrinterState& s) { s.lines_per_page = 88; },
        {},
        {"\n---- ESCC    88"}}},
      {"\x1B"
       "D",
       {"", Nothing, NoChange, {}, {"\n---- ESCD "}}},
      {"\x1B"
       "E",
       {"",
        [](AscFlt& f) { f.state.cpi = 12; },
        [](PrinterState& s) {
          s.emphasis = 1;
          s.local_font = 4;
        },
        {"FNT_SCFL(4)"},
        {"\n---- ESCE "}}},
      {"\x1B"
       "F",
       {"",
        [](AscFlt& f) {
          f.state.cpi = 10;
          f.state.emphasis = 1;
        },
        [](PrinterState& s) {
          s.emphasis = 0;
          s.local_font = 5;
        },
        {"FNT_SCFL(5)"},
        {"\n---- ESCF "}}},
      {"\x1B"
       "G",
       {"",
        [](AscFlt& f) { f.state.cpi = 17; },
        [](PrinterState& s) {
          s.emphasis = 1;
          s.local_font = 2;
        },
        {"FNT_SCFL(2)"},
        {"\n---- ESCG "}}},
      {"\x1B"
       "H",
       {"",
        [](AscFlt& f) {
          f.state.cpi = 12;
          f.state.emphasis = 1;
        },
        [](PrinterState& s) {
          s.emphasis = 0;
          s.local_font = 3;
        },
        {"FNT_SCFL(3)"},
        {"\n---- ESCH "}}},
      {"\x1B"
       "I",
       {"", Nothing, NoChange, {}, {"\n---- ESCI "}}},
      {"\x1B"
       "J",
       {"", Nothing, NoChange, {}, {"\n---- ESCJ "}}},
      {"\x1B"
       "K",
       {"", Nothing, NoChange, {}, {"\n---- ESCK "}}},
      {"\x1B"
       "L",
       {"", Nothing, NoChange, {}, {"\n---- ESCL "}}},
      {"\x1B"
       "N",
       {"", Nothing, NoChange, {}, {"\n---- ESCN "}}},
      // The rest of the set: each parameter is consumed, never drawn.
      {"\x1BR", {"", Nothing, NoChange, {}, {"\n---- ESCR "}}},
      {"\x1BP", {"\x01", Nothing, NoChange, {}, {"\n---- ESCP "}}},
      {"\x1BS", {"0", Nothing, NoChange, {}, {"\n---- ESCS "}}},
      {"\x1BT", {"", Nothing, NoChange, {}, {"\n---- ESCT "}}},
      {"\x1BU", {"1", Nothing, NoChange, {}, {"\n---- ESCU "}}},
      {"\x1BW", {"\x01", Nothing, NoChange, {}, {"\n---- ESCW "}}},
      {"\x1BX", {"\x05\x50", Nothing, NoChange, {}, {"\n---- ESCX "}}},
      {"\x1B_", {"\x01", Nothing, NoChange, {}, {"\n---- ESCovl "}}},
  };
  return cases;
}

class CommandTableTest : public FilterFixture {
 protected:
  // The trace without the reader's own lines.
  std::vector<std::string> OwnTrace() const {
    std::vector<std::string> own;
    for (const auto& t : trace) {
      if (t.rfind("\n---- ", 0) == 0 || t.rfind("\n-- ", 0) == 0) own.push_back(t);
    }
    return own;
  }

  // Opens a file of `bytes` behind a UTF-8 mark, so that every unit is
  // what the bytes say, and fetches its first unit.
  void OpenAt(const std::string& bytes) {
    Open("\xEF\xBB\xBF"s + bytes);
    ASSERT_EQ(flt().GetNextChar(1), 0);
  }

  // The unit fetched next, or -1 at the end of the file.
  int Next() { return flt().GetNextChar(1) == 0 ? static_cast<int>(flt().current) : -1; }
};

TEST_F(CommandTableTest, EveryRowRunsAsItsCaseSays) {
  const auto& cases = IbmCases();
  for (const Command& row : IbmCommands().rows()) {
    const std::string key = KeyOf(row);
    SCOPED_TRACE(NameOf(key));
    const auto found = cases.find(key);
    if (found == cases.end()) {
      ADD_FAILURE() << "the row has no case in IbmCases()";
      continue;
    }
    const RowCase& c = found->second;
    bdt::SetPageEndAnswers(bdt, {}, 1);
    OpenAt(key + c.after + "q");
    c.setup(flt());
    PrinterState expected = flt().state;
    c.change(expected);
    sink.Clear();
    ClearTrace();
    EXPECT_EQ(flt().DispatchChar(), c.answer);
    EXPECT_EQ(sink.Texts(), c.calls);
    EXPECT_EQ(OwnTrace(), c.trace);
    expected.position = flt().state.position;
    EXPECT_EQ(flt().state, expected);
    EXPECT_EQ(Next(), 'q') << "the row took more or fewer units than its own";
  }
}

TEST_F(CommandTableTest, EveryCaseHasItsRow) {
  std::set<std::string> keys;
  for (const Command& row : IbmCommands().rows()) {
    EXPECT_TRUE(keys.insert(KeyOf(row)).second) << NameOf(KeyOf(row)) << " has two rows";
  }
  for (const auto& [key, c] : IbmCases()) {
    EXPECT_EQ(keys.count(key), 1u) << NameOf(key) << " is a case without a row";
  }
}

TEST_F(CommandTableTest, RowsFindTheirOwnIndexEntries) {
  const CommandTable& table = IbmCommands();
  for (const Command& row : table.rows()) {
    SCOPED_TRACE(NameOf(KeyOf(row)));
    if (row.IsEscape()) {
      EXPECT_EQ(table.Escape(row.code), &row);
    } else {
      EXPECT_EQ(table.Control(row.lead), &row);
    }
    EXPECT_NE(row.handler, nullptr);
    EXPECT_NE(row.trace, nullptr);
  }
  EXPECT_EQ(table.Escape(u'M'), nullptr);
  EXPECT_EQ(table.Escape(0xE9), nullptr);
  EXPECT_EQ(table.Control(1), nullptr);
  EXPECT_EQ(table.Control(u'A'), nullptr);
}

// The scan's search for the next unit to hand over finds only the codes of
// kLayoutCodes, so the rows that the scan and the search run must be those.
TEST_F(CommandTableTest, LayoutRowsAreTheLayoutCodes) {
  std::set<char16_t> layout;
  for (const Command& row : IbmCommands().rows()) {
    if (row.layout) {
      EXPECT_FALSE(row.IsEscape()) << NameOf(KeyOf(row));
      layout.insert(row.lead);
    }
  }
  EXPECT_EQ(layout, std::set<char16_t>(std::begin(kLayoutCodes), std::end(kLayoutCodes)));
}

TEST_F(CommandTableTest, TheScanRunsOnlyTheLayoutRows) {
  // A tab and a carriage return are drawn but change no layout: the scan
  // leaves them alone, and runs the line feed and ESC ":".
  OpenAt("\t\r\n\x1B:q");
  EXPECT_EQ(OnLayoutCode(flt()), kNotLayoutCode);
  ASSERT_EQ(Next(), '\r');
  EXPECT_EQ(OnLayoutCode(flt()), kNotLayoutCode);
  ASSERT_EQ(Next(), '\n');
  ClearTrace();
  EXPECT_EQ(OnLayoutCode(flt()), kGoOn);
  EXPECT_EQ(flt().state.line_no, 1);
  ASSERT_EQ(Next(), 0x1B);
  EXPECT_EQ(OnLayoutCode(flt()), kGoOn);
  EXPECT_EQ(flt().state.cpi, 12);
  EXPECT_EQ(OwnTrace(), (std::vector<std::string>{"\n---- LF ", "\n---- ESC12 "}));
  EXPECT_EQ(Next(), 'q');
}

// ---- A command set of the tests' own, for the ways of reading parameters.

// What the handlers of the test table saw.
struct Seen {
  std::string row;
  std::u16string units;
  bool complete = false;
  uint32_t data_left = 0;
  std::u16string data;  // what the handler took of the data
};
std::vector<Seen> g_seen;

uint16_t Record(Interpreter&, CommandParams& p) {
  g_seen.push_back({p.row->trace, std::u16string(p.units, p.count), p.complete, p.data_left, {}});
  return kGoOn;
}

// Takes two units of its data, leaving the rest to the interpreter.
uint16_t TakeTwo(Interpreter& printer, CommandParams& p) {
  Record(printer, p);
  char16_t unit;
  for (int k = 0; k < 2 && printer.NextDataUnit(p, &unit); ++k) g_seen.back().data.push_back(unit);
  return kGoOn;
}

// Three units per column where the mode (the first parameter) is '3'.
uint32_t ColumnUnits(const CommandParams& p) { return p.units[0] == u'3' ? 3 : 1; }

uint16_t LineFeedRow(Interpreter& printer, CommandParams&) { return printer.LineFeed(); }
uint16_t EscapeRow(Interpreter& printer, CommandParams&) { return printer.Escape(); }

constexpr Command MakeRow(char16_t lead, char16_t code, ParamKind kind, uint8_t count,
                          const char* trace, CommandHandler handler,
                          DataPerCount per_count = nullptr) {
  Command c;
  c.lead = lead;
  c.code = code;
  c.params = kind;
  c.count = count;
  c.trace = trace;
  c.handler = handler;
  c.per_count = per_count;
  c.layout = lead == kLineFeed || (lead == kEscape && code == 0);
  return c;
}

constexpr Command kTestRows[] = {
    MakeRow(kLineFeed, 0, ParamKind::kNone, 0, "\n---- test LF", LineFeedRow),
    MakeRow(kEscape, 0, ParamKind::kNone, 0, "", EscapeRow),
    MakeRow(kEscape, u'f', ParamKind::kFixed, 2, "fixed", Record),
    MakeRow(kEscape, u'k', ParamKind::kCounted, 0, "counted", Record),
    MakeRow(kEscape, u'*', ParamKind::kCounted, 1, "counted by mode", TakeTwo, ColumnUnits),
    MakeRow(kEscape, u'[', ParamKind::kUpToFinal, 6, "up to final", Record),
};
constexpr CommandTable kTestTable{"test", kTestRows};

class ParameterTest : public CommandTableTest {
 protected:
  // Runs the ESC at the start of `bytes` under the test table.
  void RunEsc(const std::string& bytes) {
    g_seen.clear();
    OpenAt(bytes);
    flt().SetCommands(kTestTable);
    ASSERT_EQ(flt().current, 0x1B);
    EXPECT_EQ(flt().DispatchChar(), kGoOn);
  }
};

TEST_F(ParameterTest, EachKindReadsItsUnits) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string row;       // the row whose handler ran
    std::u16string units;  // the parameters it was given
    bool complete;
    uint32_t data_left;   // the data it was told of
    std::u16string data;  // the data it took itself
    int next;             // the unit after the sequence, -1 end of file
  };
  const std::vector<Case> cases = {
      {"fixed: two units",
       "\x1B"
       "fABq",
       "fixed", u"AB", true, 0, u"", 'q'},
      {"fixed: a parameter is any unit, ESC and LF too",
       "\x1B"
       "f\x1B\nq",
       "fixed", u"\x1B\n", true, 0, u"", 'q'},
      {"fixed: the file ends first",
       "\x1B"
       "fA",
       "fixed", u"A", false, 0, u"", -1},
      {"counted: nL nH, then nL + 256 nH units of data",
       "\x1B"
       "k\x03\x00"
       "abcq"s,
       "counted", u"\x03\x00"s, true, 3, u"", 'q'},
      {"counted: 256 and more",
       "\x1B"
       "k\x01\x01"s +
           std::string(257, 'd') + "q",
       "counted", u"\x01\x01", true, 257, u"", 'q'},
      {"counted: no data",
       "\x1B"
       "k\x00\x00q"s,
       "counted", u"\x00\x00"s, true, 0, u"", 'q'},
      {"counted: data past the end of the file stops there",
       "\x1B"
       "k\x09\x00"
       "ab"s,
       "counted", u"\x09\x00"s, true, 9, u"", -1},
      {"counted: the count cut by the end",
       "\x1B"
       "k\x05",
       "counted", u"\x05", false, 0, u"", -1},
      {"counted: a handler takes some, the rest is passed over",
       "\x1B*1\x04\x00"
       "wxyzq"s,
       "counted by mode", u"1\x04\x00"s, true, 4, u"wx", 'q'},
      {"counted: units per column from the mode",
       "\x1B*3\x02\x00"
       "abcdefq"s,
       "counted by mode", u"3\x02\x00"s, true, 6, u"ab", 'q'},
      {"up to final: parameters and final", "\x1B[1;32mq", "up to final", u"1;32m", true, 0, u"",
       'q'},
      {"up to final: a final at once", "\x1B[Hq", "up to final", u"H", true, 0, u"", 'q'},
      {"up to final: the bound ends it unfinished", "\x1B[123456789m", "up to final", u"123456",
       false, 0, u"", '7'},
      {"up to final: the file ends first", "\x1B[1;3", "up to final", u"1;3", false, 0, u"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunEsc(c.bytes);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].row, c.row);
    EXPECT_EQ(g_seen[0].units, c.units);
    EXPECT_EQ(g_seen[0].complete, c.complete);
    EXPECT_EQ(g_seen[0].data_left, c.data_left);
    EXPECT_EQ(g_seen[0].data, c.data);
    EXPECT_EQ(Next(), c.next);
  }
}

TEST_F(ParameterTest, TheTableInForceDecides) {
  // ESC E is the printer's emphasis, but no command of the test table: it
  // is traced as unknown there and dropped.
  OpenAt(
      "\x1B"
      "E\x1B"
      "Eq");
  flt().DispatchChar();
  EXPECT_EQ(flt().state.emphasis, 1u);
  ASSERT_EQ(Next(), 0x1B);
  flt().SetCommands(kTestTable);
  EXPECT_EQ(&flt().commands(), &kTestTable);
  flt().state.emphasis = 0;
  ClearTrace();
  flt().DispatchChar();
  EXPECT_EQ(flt().state.emphasis, 0u);
  EXPECT_EQ(OwnTrace(), std::vector<std::string>{"\n---- unknown ESC: 45"});
  EXPECT_EQ(Next(), 'q');

  // Control codes come from the table too: the test table's LF has its own
  // trace, and a CR, which it has no row for, is text.
  OpenAt("\n\rq");
  flt().SetCommands(kTestTable);
  ClearTrace();
  sink.Clear();
  EXPECT_EQ(flt().DispatchChar(), kGoOn);
  EXPECT_EQ(OwnTrace(), std::vector<std::string>{"\n---- test LF"});
  ASSERT_EQ(Next(), '\r');
  EXPECT_EQ(OnLayoutCode(flt()), kNotLayoutCode);
  EXPECT_EQ(flt().DispatchChar(), kGoOn);
  EXPECT_EQ(flt().run_length, 1);

  // And back.
  flt().SetCommands(IbmCommands());
  EXPECT_STREQ(flt().commands().name(), "ibm");
}

}  // namespace
}  // namespace kxv::test
