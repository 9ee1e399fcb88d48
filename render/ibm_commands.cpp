// The command set of the emulated printer, an IBM-style dot-matrix
// printer: its control codes and its escape sequences (ESC, a command
// unit and, for ESC "A", ESC "C" and the rows of the rest of its set,
// their parameters), one row each.
//
// The commands that only trace consume no parameter: whatever follows
// their command unit is handed back to the caller as ordinary input. A
// command unit without a row is traced as unknown and dropped.
#include <cstdint>

#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "render/ansi_sequences.h"
#include "render/command_table.h"
#include "render/font_handlers.h"
#include "render/interpreter.h"

namespace kxv {
namespace {

// Lines per page when lines have no advance: any number of them fits.
constexpr int32_t kUnboundedLines = 2147483647;

uint16_t GoOn(Interpreter&, CommandParams&) { return kGoOn; }

uint16_t Backspace(Interpreter& p, CommandParams&) { return p.Backspace(); }
uint16_t Tab(Interpreter& p, CommandParams&) { return p.Tab(); }
uint16_t LineFeed(Interpreter& p, CommandParams&) { return p.LineFeed(); }
uint16_t FormFeed(Interpreter& p, CommandParams&) { return p.FormFeed(); }
uint16_t CarriageReturn(Interpreter& p, CommandParams&) { return p.CarriageReturn(); }
uint16_t Escape(Interpreter& p, CommandParams&) { return p.Escape(); }

// ESC "0" (1/8 inch) and ESC "1" (7/72 inch): the line advance, 1/1440 inch.
template <int32_t kSpacing>
uint16_t LineSpacing(Interpreter& p, CommandParams&) {
  p.state.line_spacing = kSpacing;
  return kGoOn;
}

// ESC "A" n: the numerator n/72 inch that the next ESC "2" applies. At
// the end of the file nothing changes.
uint16_t SpacingNumerator(Interpreter& p, CommandParams& params) {
  if (params.complete) p.state.spacing_numerator = params.units[0];
  return kGoOn;
}

// ESC "2": the spacing of the last ESC "A".
uint16_t ApplySpacing(Interpreter& p, CommandParams&) {
  p.state.line_spacing = p.state.spacing_numerator * 1440 / p.state.spacing_denominator;
  return kGoOn;
}

// ESC "C" n: n lines per page; ESC "C" NUL m: the whole lines of the
// current spacing in m inches (m is 0 when the file ends first). Traced
// with the lines per page then in force, also when nothing changed.
uint16_t FormLength(Interpreter& p, CommandParams& params) {
  if (params.complete) {
    p.state.lines_per_page = params.units[0];
    if (params.units[0] == 0) {
      const int32_t inches = p.NextParameter(params) ? params.units[1] : 0;
      p.state.lines_per_page =
          p.state.line_spacing == 0 ? kUnboundedLines : inches * 1440 / p.state.line_spacing;
    }
  }
  p.TraceValue(params, p.state.lines_per_page);
  return kGoOn;
}

// A control code.
constexpr Command Control(char16_t code, const char* trace, CommandHandler handler,
                          bool layout = false, bool keeps_run = false) {
  Command c;
  c.lead = code;
  c.trace = trace;
  c.handler = handler;
  c.layout = layout;
  c.keeps_run = keeps_run;
  return c;
}

// An escape sequence ESC `code` without parameters.
constexpr Command Esc(char16_t code, const char* trace, CommandHandler handler = GoOn) {
  Command c;
  c.lead = kEscape;
  c.code = code;
  c.trace = trace;
  c.handler = handler;
  return c;
}

// An escape sequence ESC `code` followed by `count` parameter units.
constexpr Command EscFixed(char16_t code, uint8_t count, const char* trace, CommandHandler handler,
                           TraceAt at = TraceAt::kFirst) {
  Command c = Esc(code, trace, handler);
  c.params = ParamKind::kFixed;
  c.count = count;
  c.trace_at = at;
  return c;
}

// An escape sequence ESC `code` followed by parameter units up to a
// final unit, at most `count` of them.
constexpr Command EscUpToFinal(char16_t code, uint8_t count, const char* trace,
                               CommandHandler handler) {
  Command c = Esc(code, trace, handler);
  c.params = ParamKind::kUpToFinal;
  c.count = count;
  return c;
}

constexpr bool kLayout = true;
constexpr bool kKeepsRun = true;

constexpr Command kRows[] = {
    // The control codes. Those marked kLayout change the page layout, so
    // that the scan and the search run them too.
    Control(0, "\n---- NUL  ", GoOn),
    Control(8, "\n---- BS ", Backspace, false, kKeepsRun),
    Control(9, "\n---- HT ", Tab),
    Control(kLineFeed, "\n---- LF ", LineFeed, kLayout),
    Control(11, "\n---- VT ", GoOn),
    Control(kFormFeed, "\n---- FF ", FormFeed, kLayout),
    Control(13, "\n---- CR ", CarriageReturn),
    Control(14, "\n---- SO ", GoOn),
    Control(kShiftIn, "\n---- SI ", Pitch<17>, kLayout),
    Control(17, "\n---- DC1  ", GoOn),
    Control(kDc2, "\n---- DC2  ", Pitch<10>, kLayout),
    Control(19, "\n---- DC3  ", GoOn),
    Control(20, "\n---- DC4  ", GoOn),
    // ESC itself writes no trace: its sequence does.
    Control(kEscape, "", Escape, kLayout),

    // The escape sequences.
    Esc(u'-', "\n---- ESCul "),
    Esc(u'0', "\n---- ESC0 ", LineSpacing<180>),
    Esc(u'1', "\n---- ESC1 ", LineSpacing<140>),
    Esc(u'2', "\n---- ESC2 ", ApplySpacing),
    Esc(u'3', "\n---- ESC3 "),
    Esc(u'4', "\n---- ESC4 "),
    Esc(u'5', "\n---- ESC5 "),
    Esc(u'6', "\n---- ESC6 "),
    Esc(u'7', "\n---- ESC7 "),
    Esc(u':', "\n---- ESC12 ", Pitch<12>),
    Esc(u'=', "\n---- ESCeq "),
    EscFixed(u'A', 1, "\n---- ESCA ", SpacingNumerator),
    Esc(u'B', "\n---- ESCB "),
    EscFixed(u'C', 1, "\n---- ESCC    %d", FormLength, TraceAt::kByHandler),
    Esc(u'D', "\n---- ESCD "),
    Esc(u'E', "\n---- ESCE ", Emphasis<1>),
    Esc(u'F', "\n---- ESCF ", Emphasis<0>),
    Esc(u'G', "\n---- ESCG ", Emphasis<1>),
    Esc(u'H', "\n---- ESCH ", Emphasis<0>),
    Esc(u'I', "\n---- ESCI "),
    Esc(u'J', "\n---- ESCJ "),
    Esc(u'K', "\n---- ESCK "),
    Esc(u'L', "\n---- ESCL "),
    Esc(u'N', "\n---- ESCN "),

    // The rest of the printer's command set, which the drawing cannot
    // show: consumed with their parameters and traced, so that a
    // parameter is never drawn as text.
    Esc(u'R', "\n---- ESCR "),                  // tab stops back to every 8 columns
    EscFixed(u'P', 1, "\n---- ESCP ", GoOn),    // proportional spacing
    EscFixed(u'S', 1, "\n---- ESCS ", GoOn),    // superscript or subscript
    Esc(u'T', "\n---- ESCT "),                  // no script
    EscFixed(u'U', 1, "\n---- ESCU ", GoOn),    // one-way printing
    EscFixed(u'W', 1, "\n---- ESCW ", GoOn),    // double width
    EscFixed(u'X', 2, "\n---- ESCX ", GoOn),    // left and right margins
    EscFixed(u'_', 1, "\n---- ESCovl ", GoOn),  // overscore
    // ANSI control sequences, as terminals and their captured output have
    // them: SGR sets the text attributes, the others draw nothing.
    EscUpToFinal(u'[', kControlSequenceUnits, "\n---- CSI ", ControlSequence),
};

constexpr CommandTable kTable{"ibm", kRows};

}  // namespace

const CommandTable& IbmCommands() { return kTable; }

}  // namespace kxv
