// ASA carriage control, as mainframe and Fortran listings carry it: the
// first character of every line is not text but the paper's move before
// the line. ' ' one line, '0' two, '-' three, '1' the top of the next
// page, '+' none (the line overprints the one before, as after CR); any
// other character one line. The control is never printed.
//
// The line feed that ends a line reads the next line's control with it,
// so that the scan, the drawing and the search, which all run the line
// feed's row, move alike and leave the control unseen; a page that a
// control begins starts after it.
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "render/interpreter.h"

namespace kxv {
namespace {

constexpr char16_t kCarriageReturn = 13;

// A line without a single character (two line ends in a row) has no
// control: its line end is left to be run as it is.
bool EndsLine(char16_t unit) {
  return unit == kLineFeed || unit == kCarriageReturn || unit == kFormFeed;
}

// The lines that control `unit` advances by before its line; -1 for the
// top of the next page.
int32_t AdvanceOf(char16_t unit) {
  switch (unit) {
    case u'+':
      return 0;
    case u'0':
      return 2;
    case u'-':
      return 3;
    case u'1':
      return -1;
    default:
      return 1;
  }
}

}  // namespace

void Interpreter::SkipFirstCarriageControl() {
  // The paper stands at the top of the first page: no control moves it
  // before the first line ('1' makes no empty page), and none is printed.
  if (LookAhead() && !EndsLine(current)) GetNextChar(1);
}

uint16_t Interpreter::AsaLineFeed() {
  BDT_PPS_AMI(bdt, state.margin_left);
  // After the file's last line, or before a line without a control, the
  // line feed moves as it does without carriage control.
  if (!LookAhead() || EndsLine(current)) return AdvanceLine();
  GetNextChar(1);
  const int32_t advance = AdvanceOf(current);
  if (advance < 0) {
    // As a form feed: nothing but line ends after it makes no page.
    if (!LookAhead() || OnlyBlankLinesLeft()) return kGoOn;
    SLog("\n-- PAG_End");
    ++current_page;
    const int32_t answer = BDT_PAG_End(bdt);
    if ((answer & 0xFFFF) == 0) return kStop;
    state.line_no = 0;
    return kNewPage;
  }
  // The lines of a move that the end of the form cuts are not carried to
  // the next page: its line stands at the top.
  for (int32_t k = 0; k < advance; ++k) {
    const uint16_t result = AdvanceLine();
    if (result != kGoOn) return result;
  }
  return kGoOn;
}

}  // namespace kxv
