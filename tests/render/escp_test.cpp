// The ESC/P printer's command table: every row, what it changes, what it
// draws, what it traces, and where the caller goes on reading: each
// command's parameters are consumed by their known length, never past the
// end of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/emulation.h"
#include "render/command_table.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

using namespace std::string_literals;

// The fields that an ESC/P command may change.
struct Printer {
  // Held in 1/1440 inch, like the form length and the vertical position, so 240 is 1/6 inch.
  int32_t spacing;
  int32_t lines_per_page;
  uint16_t cpi;
  uint32_t emphasis;
  // Length of the form in 1/1440 inch: 60 lines of 240 are 14400, or 10 inches.
  int32_t form_length;
  // Becomes 1 once the spacing really changes or ESC J moves the paper, since a line count alone
  // no longer describes the page. Both forms of ESC C leave it as it was.
  uint16_t by_length;
  // Takes the parameter of ESC R when the printer has that set, such as 2 or 64; for 32, which it
  // lacks, the field must stay unchanged.
  uint16_t char_set;
  // A member of the filter itself and not of its state, but compared here too, so that a command
  // which should not move the paper is caught if it does.
  int32_t vert_pos;

  // Covers fields that a case does not name, so an unexpected side effect fails the case as well.
  bool operator==(const Printer&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Printer& p) {
  return os << "{spacing " << p.spacing << ", lines " << p.lines_per_page << ", cpi " << p.cpi
            << ", emphasis " << p.emphasis << ", form " << p.form_length << ", by length "
            << p.by_length << ", set " << p.char_set << ", down " << p.vert_pos << "}";
}

// Filled by position: the order must match Printer, where neighbouring integer fields would hide a
// swap from the compiler.
Printer PrinterOf(const AscFlt& f) {
  return {f.state.line_spacing, f.state.lines_per_page, f.state.cpi,      f.state.emphasis,
          f.state.form_length,  f.state.form_by_length, f.state.char_set, f.vert_pos};
}

// Has no setup step, unlike the table of the IBM printer: each command starts from the state right
// after opening, and the expected changes are relative to that.
struct EscpCase {
  std::string name;
  // The first byte is the command code, which EveryRowHasItsCase reads, so it must not be empty.
  std::string after_esc;  // the bytes of the file after ESC
  uint32_t emulation;
  std::function<void(Printer&)> change;  // expected change of the fields
  // All sink calls in order. PIM_BitImage lists the columns, the dots per column, the horizontal
  // and vertical dot distance in 1/1440 inch, and the image bytes in hex. At 120 per inch on 24
  // pins the distances of a 24-dot image are 1440 / 120 = 12 and 1440 / 180 = 8.
  std::vector<std::string> calls;        // what the sink sees, fonts and drawing
  std::vector<std::string> trace;        // the command's own trace entries
  int next;                              // the unit fetched next, -1 end of file
};

constexpr uint32_t k24 = kEmulationEscp24Pin;
constexpr uint32_t k9 = kEmulationEscp9Pin;

void NoChange(Printer&) {}

class EscpTest : public FilterFixture {
 protected:
  // Sends raw bytes with no UTF-8 mark in front, because parameters and image bytes such as F0 FF
  // are not valid UTF-8 and have to arrive one by one.
  void Run(const EscpCase& c) {
    SCOPED_TRACE(c.name);
    Make("\x1B"s + c.after_esc);
    // The emulation is chosen between Make and OpenFile, so the file is already opened for the
    // printer under test.
    flt().SetEmulation(c.emulation);
    ASSERT_EQ(flt().OpenFile(0), 1);
    ASSERT_EQ(flt().GetNextChar(1), 0);
    ASSERT_EQ(flt().current, 0x1B);
    // Taken after opening and before the command, so that a case states only the difference the
    // command makes.
    Printer expected = PrinterOf(flt());
    c.change(expected);
    // Discards what opening the file sent to the sink and the trace; otherwise those entries would
    // be compared with the command's own.
    sink.Clear();
    ClearTrace();
    EXPECT_EQ(flt().OnESC(), 1);
    EXPECT_EQ(PrinterOf(flt()), expected);
    std::vector<std::string> own;
    // Keeps only entries with the prefix of command traces, since the reader may add entries of
    // its own, for example at the end of the file.
    for (const auto& t : trace) {
      if (t.rfind("\n---- ", 0) == 0) own.push_back(t);
    }
    EXPECT_EQ(own, c.trace);
    EXPECT_EQ(sink.Texts(), c.calls);
    // Checks the parameter length from outside: if a byte were left over it would be fetched here
    // instead of q, and if one too many were taken the q would be missing.
    const uint16_t end = flt().GetNextChar(1);
    if (c.next < 0) {
      EXPECT_EQ(end, 1);
    } else {
      EXPECT_EQ(end, 0);
      EXPECT_EQ(flt().current, static_cast<char16_t>(c.next));
    }
  }
};

// A command that is consumed with its parameters and only traced; the
// letter q follows.
EscpCase Consumed(const std::string& name, const std::string& command, const std::string& params,
                  const char* text) {
  // The q directly behind the parameters makes a wrong length visible. Parameters with a NUL must
  // be passed with the s suffix, because a plain literal converted to std::string ends at the
  // first NUL. ESC D reads up to its NUL, while ESC X takes three bytes whatever they hold.
  return {name, command + params + "q", k24, NoChange, {}, {text}, 'q'};
}

// The expected spacing is n * 1440 / unit. For n = 24, ESC 3 gives 24 * 1440 / 180 = 192 on 24
// pins and 24 * 1440 / 216 = 160 on 9 pins; for n = 5, ESC A gives 120 in 1/60 inch and 100 in
// 1/72 inch.
EscpCase Spacing(const std::string& name, const std::string& bytes, uint32_t emulation,
                 int32_t spacing, const char* text) {
  return {name,
          bytes + "q",
          emulation,
          [spacing](Printer& p) {
            p.spacing = spacing;
            // 240 is the spacing already in force after opening, so setting it again is no change
            // and must leave the form counted in lines.
            if (spacing != 240) {
              p.by_length = 1;
              // The form is fixed at the old spacing, before the new one applies: 60 lines of 240
              // are 14400 units. Measuring it with the new spacing would change the length of the
              // page.
              p.form_length = 60 * 240;
            }
          },
          {},
          {text},
          'q'};
}

// Builds the table anew on each call, because one test runs the cases and another compares their
// codes with the rows. In the ESC $ case the bytes 2C 01 are 300, low byte first; 300 / 60 inch is
// 7200 units, and the margin of 720 makes 7920.
std::vector<EscpCase> Cases() {
  return {
      // Line spacing in all its forms; a change makes the form a length:
      // 60 lines at the 1/6 inch in force.
      Spacing("ESC 0: 1/8 inch", "0", k24, 180, "\n---- ESC0 "),
      Spacing("ESC 1: 7/72 inch", "1", k24, 140, "\n---- ESC1 "),
      Spacing("ESC 2: 1/6 inch, no change", "2", k24, 240, "\n---- ESC2 "),
      Spacing("ESC 3 n: n/180 inch on 24 pins", "3\x18", k24, 192, "\n---- ESC3 "),
      Spacing("ESC 3 n: n/216 inch on 9 pins", "3\x18", k9, 160, "\n---- ESC3 "),
      Spacing("ESC A n: n/60 inch on 24 pins", "A\x05", k24, 120, "\n---- ESCA "),
      Spacing("ESC A n: n/72 inch on 9 pins", "A\x05", k9, 100, "\n---- ESCA "),
      Spacing("ESC + n: n/360 inch", "+\x1E", k24, 120, "\n---- ESC+ "),
      {"ESC 3 at the end of the file", "3", k24, NoChange, {}, {"\n---- ESC3 "}, -1},
      {"ESC J n: down n/180 inch now, no return to the margin",
       "J\x30q",
       k24,
       [](Printer& p) {
         // Moving the paper by something other than whole lines also turns the form into a length,
         // even though the spacing stays at 240. ESC J 0 moves nothing and therefore does not.
         p.by_length = 1;
         p.form_length = 60 * 240;
         // 48 steps of 1/180 inch, each 1440 / 180 = 8 units, are 384, the same distance the sink
         // is told to move.
         p.vert_pos = 48 * 8;
       },
       {"PPS_RMB(384)"},
       {"\n---- ESCJ "},
       'q'},
      {"ESC J 0 moves nothing", "J\0q"s, k24, NoChange, {}, {"\n---- ESCJ "}, 'q'},
      // The form.
      {"ESC C n: n lines at the spacing in force",
       "C\x42q",
       k24,
       [](Printer& p) {
         // The parameter 0x42 is 66, and 66 lines at the current 240 make 15840 units. Storing the
         // length now keeps the form the same if the spacing changes later.
         p.lines_per_page = 66;
         p.form_length = 66 * 240;
       },
       {},
       {"\n---- ESCC    66"},
       'q'},
      {"ESC C NUL n: n inches",
       "C\0\x0Bq"s,
       k24,
       [](Printer& p) {
         // Here the length comes first and the lines follow from it: 11 * 1440 = 15840, divided by
         // 240 is 66, the same form as ESC C 66 at this spacing.
         p.lines_per_page = 66;
         p.form_length = 11 * 1440;
       },
       {},
       {"\n---- ESCC    66"},
       'q'},
      {"ESC C NUL at the end of the file",
       "C\0"s,
       k24,
       [](Printer& p) {
         // The missing inch count is taken as 0, so both fields become 0. ESC 3 cut at the same
         // place changes nothing.
         p.lines_per_page = 0;
         p.form_length = 0;
       },
       {},
       {"\n---- ESCC    0"},
       -1},
      Consumed("ESC N n: skip over perforation", "N", "\x03", "\n---- ESCN "),
      Consumed("ESC O: no skip", "O", "", "\n---- ESCO "),
      // Initialise, pitches and emphasis.
      {"ESC @: 1/6 inch, 10 per inch, no emphasis, the USA set",
       "@q",
       k24,
       [](Printer& p) {
         // Spacing, lines and emphasis are not listed because after opening they already hold the
         // values that ESC @ restores. The font is selected even so, 5 being 10 per inch without
         // emphasis.
         p.cpi = 10;
         p.char_set = 0;
       },
       {"FNT_SCFL(5)"},
       {"\n---- ESC@ "},
       'q'},
      {"ESC P: 10 per inch",
       "Pq",
       k24,
       [](Printer& p) { p.cpi = 10; },
       {"FNT_SCFL(5)"},
       {"\n---- ESCP "},
       'q'},
      {"ESC M: 12 per inch",
       "Mq",
       k24,
       [](Printer& p) { p.cpi = 12; },
       {"FNT_SCFL(3)"},
       {"\n---- ESCM "},
       'q'},
      {"ESC g: 15 per inch, drawn condensed",
       "gq",
       k24,
       [](Printer& p) { p.cpi = 17; },
       {"FNT_SCFL(1)"},
       {"\n---- ESCg "},
       'q'},
      {"ESC SI: condensed",
       "\x0Fq",
       k24,
       [](Printer& p) { p.cpi = 17; },
       {"FNT_SCFL(1)"},
       {"\n---- ESCSI "},
       'q'},
      Consumed("ESC SO: double width for the line", "\x0E", "", "\n---- ESCSO "),
      {"ESC ! n: elite and emphasised",
       "!\x09q",
       k24,
       [](Printer& p) {
         // The parameter 9 is 8 + 1, emphasis and elite in one byte, so a single selection of font
         // 4 is expected, not one for the pitch and another for the emphasis.
         p.cpi = 12;
         p.emphasis = 1;
       },
       {"FNT_SCFL(4)"},
       {"\n---- ESC! "},
       'q'},
      {"ESC ! n: condensed",
       "!\x04q",
       k24,
       [](Printer& p) { p.cpi = 17; },
       {"FNT_SCFL(1)"},
       {"\n---- ESC! "},
       'q'},
      {"ESC E",
       "Eq",
       k24,
       [](Printer& p) { p.emphasis = 1; },
       {"FNT_SCFL(7)"},
       {"\n---- ESCE "},
       'q'},
      {"ESC F", "Fq", k24, NoChange, {"FNT_SCFL(7)"}, {"\n---- ESCF "}, 'q'},
      {"ESC G: double strike as emphasis",
       "Gq",
       k24,
       [](Printer& p) { p.emphasis = 1; },
       {"FNT_SCFL(7)"},
       {"\n---- ESCG "},
       'q'},
      {"ESC H", "Hq", k24, NoChange, {"FNT_SCFL(7)"}, {"\n---- ESCH "}, 'q'},
      Consumed("ESC 4: italic", "4", "", "\n---- ESC4 "),
      Consumed("ESC 5: no italic", "5", "", "\n---- ESC5 "),
      Consumed("ESC - n: underline with its parameter", "-", "\x01", "\n---- ESCul "),
      Consumed("ESC - 1 as a digit", "-", "1", "\n---- ESCul "),
      Consumed("ESC W n: double width", "W", "\x01", "\n---- ESCW "),
      Consumed("ESC w n: double height", "w", "\x01", "\n---- ESCw "),
      Consumed("ESC S n: script", "S", "\x00"s, "\n---- ESCS "),
      Consumed("ESC T: no script", "T", "", "\n---- ESCT "),
      Consumed("ESC p n: proportional", "p", "\x01", "\n---- ESCp "),
      Consumed("ESC SP n: space between characters", " ", "\x02", "\n---- ESCsp "),
      Consumed("ESC q n: character style", "q", "\x01", "\n---- ESCq "),
      Consumed("ESC h n: enlarged", "h", "\x01", "\n---- ESCh "),
      Consumed("ESC X m nL nH: font size", "X", "\x00\x10\x00"s, "\n---- ESCX "),
      Consumed("ESC c nL nH: motion index", "c", "\x10\x00"s, "\n---- ESCc "),
      // Margins, positions and tabs.
      Consumed("ESC l n: left margin", "l", "\x05", "\n---- ESCl "),
      Consumed("ESC Q n: right margin", "Q", "\x50", "\n---- ESCQ "),
      {"ESC $ nL nH: absolute position in 1/60 inch from the margin",
       "$\x2C\x01q",
       k24,
       NoChange,
       {"PPS_AMI(7920)"},
       {"\n---- ESC$ "},
       'q'},
      Consumed("ESC \\ nL nH: relative position", "\\", "\xF0\xFF", "\n---- ESCbs "),
      Consumed("ESC D: tab stops up to NUL", "D", "\x07\x0E\x15\x00"s, "\n---- ESCD "),
      Consumed("ESC D NUL: no tab stops", "D", "\x00"s, "\n---- ESCD "),
      Consumed("ESC B: vertical tab stops up to NUL", "B", "\x05\x0A\x00"s, "\n---- ESCB "),
      Consumed("ESC b: a channel's vertical tab stops", "b", "\x00\x05\x0A\x00"s, "\n---- ESCb "),
      Consumed("ESC /: a vertical tab channel", "/", "\x01", "\n---- ESC/ "),
      Consumed("ESC e m n: tab increment", "e", "\x00\x08"s, "\n---- ESCe "),
      Consumed("ESC f m n: skip", "f", "\x00\x02"s, "\n---- ESCf "),
      Consumed("ESC j n: reverse feed", "j", "\x10", "\n---- ESCj "),
      // Quality, typeface, character tables and national sets.
      Consumed("ESC x n: quality", "x", "\x01", "\n---- ESCx "),
      Consumed("ESC k n: typeface", "k", "\x02", "\n---- ESCk "),
      Consumed("ESC t n: character table", "t", "\x01", "\n---- ESCt "),
      Consumed("ESC I n: control codes as characters", "I", "\x01", "\n---- ESCI "),
      Consumed("ESC m n: graphics characters", "m", "\x04", "\n---- ESCm "),
      Consumed("ESC %: user-defined set", "%", "\x01", "\n---- ESC% "),
      Consumed("ESC 6: upper control codes printed", "6", "", "\n---- ESC6 "),
      Consumed("ESC 7", "7", "", "\n---- ESC7 "),
      Consumed("ESC #: the high bit as sent", "#", "", "\n---- ESC# "),
      Consumed("ESC =", "=", "", "\n---- ESCeq "),
      Consumed("ESC >", ">", "", "\n---- ESC> "),
      Consumed("ESC : NUL n NUL: copy the ROM set", ":", "\x00\x01\x00"s, "\n---- ESC: "),
      {"ESC R n: the German set",
       "R\x02q",
       k24,
       [](Printer& p) { p.char_set = 2; },
       {},
       {"\n---- ESCR "},
       'q'},
      {"ESC R 64: legal",
       "R\x40q",
       k24,
       [](Printer& p) { p.char_set = 64; },
       {},
       {"\n---- ESCR "},
       'q'},
      {"ESC R n: a set the printer does not have",
       "R\x20q",
       k24,
       NoChange,
       {},
       {"\n---- ESCR "},
       'q'},
      {"ESC & NUL n m on 24 pins: the characters' bytes",
       "&\x00\x41\x42\x00\x02\x00\x01\x02\x03\x04\x05\x06\x00\x01\x00\x07\x08\x09q"s,
       k24,
       NoChange,
       {},
       {"\n---- ESC& "},
       'q'},
      {"ESC & on 9 pins: twelve bytes a character",
       "&\x00\x41\x41"s + std::string(12, '\x01') + "q",
       k9,
       NoChange,
       {},
       {"\n---- ESC& "},
       'q'},
      // Paper handling and the print head: consumed by their length.
      Consumed("ESC EM n: sheet feeder", "\x19", "\x31", "\n---- ESCEM "),
      Consumed("ESC 8: paper-out detector off", "8", "", "\n---- ESC8 "),
      Consumed("ESC 9", "9", "", "\n---- ESC9 "),
      Consumed("ESC <: one line one way", "<", "", "\n---- ESC< "),
      Consumed("ESC U n: one way", "U", "\x01", "\n---- ESCU "),
      Consumed("ESC s n: half speed", "s", "\x01", "\n---- ESCs "),
      Consumed("ESC i n: immediate print", "i", "\x00"s, "\n---- ESCi "),
      Consumed("ESC a n: justification", "a", "\x01", "\n---- ESCa "),
      Consumed("ESC r n: colour", "r", "\x04", "\n---- ESCr "),
      Consumed("ESC ? n m: a bit image mode reassigned", "?", "K\x01", "\n---- ESC? "),
      Consumed("ESC ( c nL nH: an extended command by its length", "(", "U\x01\x00\x0A"s,
               "\n---- ESC( "),
      Consumed("ESC ( with a long body", "(", "^\x40\x00"s + std::string(64, 'x'), "\n---- ESC( "),
      // Bit images, drawn where they stand.
      {"ESC * 0: 8 dots at 60 per inch, 1/60 inch apart",
       "*\x00\x02\x00\x80\x01q"s,
       k24,
       NoChange,
       {"PIM_BitImage(2,8,24,24,\"8001\")"},
       {"\n---- ESC* "},
       'q'},
      {"ESC * 0 on 9 pins: dots 1/72 inch apart",
       "*\x00\x01\x00\xFFq"s,
       k9,
       NoChange,
       {"PIM_BitImage(1,8,24,20,\"FF\")"},
       {"\n---- ESC* "},
       'q'},
      {"ESC * 33: 24 dots at 120 per inch",
       "*\x21\x01\x00\x01\x02\x03q"s,
       k24,
       NoChange,
       {"PIM_BitImage(1,24,12,8,\"010203\")"},
       {"\n---- ESC* "},
       'q'},
      {"ESC * 39 and 40: 180 and 360 per inch",
       "*\x28\x01\x00\x00\x00\x01q"s,
       k24,
       NoChange,
       {"PIM_BitImage(1,24,4,8,\"000001\")"},
       {"\n---- ESC* "},
       'q'},
      {"ESC * 7 on 9 pins: 144 per inch",
       "*\x07\x01\x00\x10q"s,
       k9,
       NoChange,
       {"PIM_BitImage(1,8,10,20,\"10\")"},
       {"\n---- ESC* "},
       'q'},
      {"ESC * 72: 48 dots are passed over",
       "*\x48\x01\x00"s + std::string(6, '\x1B') + "q",
       k24,
       NoChange,
       {},
       {"\n---- ESC* "},
       'q'},
      {"ESC K: 60 per inch",
       "K\x01\x00\x0Cq"s,
       k24,
       NoChange,
       {"PIM_BitImage(1,8,24,24,\"0C\")"},
       {"\n---- ESCK "},
       'q'},
      {"ESC L: 120 per inch",
       "L\x01\x00\x0Aq"s,
       k24,
       NoChange,
       {"PIM_BitImage(1,8,12,24,\"0A\")"},
       {"\n---- ESCL "},
       'q'},
      {"ESC Y: 120 per inch",
       "Y\x01\x00\x1Bq"s,
       k24,
       NoChange,
       {"PIM_BitImage(1,8,12,24,\"1B\")"},
       {"\n---- ESCY "},
       'q'},
      {"ESC Z: 240 per inch",
       "Z\x01\x00\x0Dq"s,
       k24,
       NoChange,
       {"PIM_BitImage(1,8,6,24,\"0D\")"},
       {"\n---- ESCZ "},
       'q'},
      {"ESC ^: 9-dot columns of two bytes are passed over",
       "^\x00\x02\x00\x01\x02\x03\x04q"s,
       k9,
       NoChange,
       {},
       {"\n---- ESC^ "},
       'q'},
      {"an image longer than the file stops at its end",
       "L\xFF\xFF\x01\x02\x03"s,
       k24,
       NoChange,
       {"PIM_BitImage(3,8,12,24,\"010203\")"},
       {"\n---- ESCL "},
       -1},
      {"24-dot columns cut by the end: whole columns only",
       "*\x21\x05\x00\x01\x02\x03\x04"s,
       k24,
       NoChange,
       {"PIM_BitImage(1,24,12,8,\"010203\")"},
       {"\n---- ESC* "},
       -1},
      {"an image with no column", "K\x00\x00q"s, k24, NoChange, {}, {"\n---- ESCK "}, 'q'},
      {"an image cut in its count", "K\x05"s, k24, NoChange, {}, {"\n---- ESCK "}, -1},
      // What no row knows keeps the IBM printer's rule.
      {"unknown ESC ~", "~q", k24, NoChange, {}, {"\n---- unknown ESC: 7E"}, 'q'},
      {"ESC ESC", "\x1Bq", k24, NoChange, {}, {"\n---- unknown ESC: 1B"}, 'q'},
  };
}

// Images cut by the end draw whole columns only: ESC * 33 announces 5 columns of 3 bytes but gets
// 4 bytes, so one column is drawn and the odd byte is still consumed. In the 24-pin ESC & case,
// the characters 41 to 42 each have a three-byte header whose middle byte is the width: 2 * 3 = 6
// bytes follow the first and 1 * 3 = 3 the second.
TEST_F(EscpTest, CommandTable) {
  // A failed ASSERT ends only the current Run, so one broken command does not hide the others.
  for (const EscpCase& c : Cases()) Run(c);
}

// Makes a row added to the command table without a case fail here. It works in one direction only:
// cases without a row, such as ESC ~, are allowed because they test unknown commands.
TEST_F(EscpTest, EveryRowHasItsCase) {
  std::set<char16_t> covered;
  // The cast to unsigned char prevents sign extension where char is signed; a code of 0x80 or
  // above would otherwise become a different char16_t and never match its row.
  for (const EscpCase& c : Cases()) covered.insert(static_cast<unsigned char>(c.after_esc[0]));
  for (const Command& row : EscpCommands().rows()) {
    EXPECT_TRUE(covered.count(row.code) != 0) << "no case for ESC " << static_cast<int>(row.code);
  }
}

TEST_F(EscpTest, TheIbmPrinterKeepsItsRows) {
  // The same bytes under the IBM printer: ESC 3 takes no parameter, and
  // ESC @ is not one of its commands.
  Open(
      "\x1B"
      "3\x18q\x1B@q");
  // Open is used without choosing an emulation, which gives the IBM printer.
  ASSERT_EQ(flt().GetNextChar(1), 0);
  ClearTrace();
  flt().OnESC();
  ASSERT_EQ(flt().GetNextChar(1), 0);
  // The 0x18 comes back as a unit of its own, since this ESC 3 did not consume it.
  EXPECT_EQ(flt().current, 0x18);
  // Unchanged, whereas the 24-pin printer would now be at 192.
  EXPECT_EQ(flt().state.line_spacing, 240);
  // Two fetches: the first steps over the q, the second reaches the next ESC, which has to be
  // current before OnESC is called.
  ASSERT_EQ(flt().GetNextChar(1), 0);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  flt().OnESC();
  EXPECT_TRUE(Traced("\n---- unknown ESC: 40"));
}

}  // namespace
}  // namespace kxv::test
