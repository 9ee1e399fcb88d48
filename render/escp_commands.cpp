// The ESC/P command set: the escape sequences of the ESC/P printers, one row
// each, over the IBM printer's control codes. Parameters are the file's
// bytes as they stand (ParamUnits::kBytes): counts and dot patterns take
// every value from 0 to 255. Every command is read to its end by its
// known length, never past the end of the file; commands whose effect
// cannot be drawn (quality, typeface, paper handling) are consumed and
// traced. A command unit without a row keeps the IBM printer's rule: it
// is traced as unknown and dropped, and what follows is read as text.
//
// The 24-pin and the 9-pin printer differ in their units: ESC 3 n is
// n/180 or n/216 inch, ESC A n is n/60 or n/72 inch, ESC J n as ESC 3 n,
// and the dots of the 8-dot bit images are 1/60 or 1/72 inch apart.
//
// Where the line spacing changes, the form becomes a length: the page
// ends where the paper does, the vertical position deciding, rather than
// after a count of line feeds.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "host/emulation.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "render/command_table.h"
#include "render/font_handlers.h"
#include "render/interpreter.h"

namespace kxv {
namespace {

// Lines per page when lines have no advance: any number of them fits.
constexpr int32_t kUnboundedLines = 2147483647;

// A length in twips as the 32 bits of the printer state hold it.
int32_t Clamped(int64_t twips) {
  return static_cast<int32_t>(std::clamp<int64_t>(twips, 0, INT32_MAX));
}

bool NinePin(const Interpreter& p) { return p.emulation == kEmulationEscp9Pin; }

// n/180 inch on the 24-pin printer, n/216 on the 9-pin one, in twips.
int32_t FineUnits(const Interpreter& p, uint32_t n) {
  return NinePin(p) ? static_cast<int32_t>((n * 20 + 1) / 3) : static_cast<int32_t>(n * 8);
}

uint16_t GoOn(Interpreter&, CommandParams&) { return kGoOn; }

// ESC 0, ESC 1, ESC 2: 1/8, 7/72 and 1/6 inch.
template <int32_t kSpacing>
uint16_t FixedSpacing(Interpreter& p, CommandParams&) {
  p.SetEscpSpacing(kSpacing);
  return kGoOn;
}

// ESC 3 n: n/180 or n/216 inch.
uint16_t FineSpacing(Interpreter& p, CommandParams& params) {
  if (params.complete) p.SetEscpSpacing(FineUnits(p, params.units[0]));
  return kGoOn;
}

// ESC A n: n/60 or n/72 inch.
uint16_t CoarseSpacing(Interpreter& p, CommandParams& params) {
  if (params.complete) p.SetEscpSpacing(params.units[0] * (NinePin(p) ? 20 : 24));
  return kGoOn;
}

// ESC + n: n/360 inch.
uint16_t SpacingIn360ths(Interpreter& p, CommandParams& params) {
  if (params.complete) p.SetEscpSpacing(params.units[0] * 4);
  return kGoOn;
}

// ESC J n: down n/180 (n/216) inch at once, without a return to the
// margin; the page may end here.
uint16_t Advance(Interpreter& p, CommandParams& params) {
  const int32_t advance = params.complete ? FineUnits(p, params.units[0]) : 0;
  if (advance == 0) return kGoOn;
  p.FormByLength();
  BDT_PPS_RMB(p.bdt, advance);
  return p.LineFitsAfter(advance) ? kGoOn : p.PageFilled();
}

// ESC C n: n lines at the spacing in force; ESC C NUL m: m inches (m is
// 0 when the file ends first). Traced with the lines per page then in
// force, also when nothing changed.
uint16_t FormLength(Interpreter& p, CommandParams& params) {
  if (params.complete) {
    const uint32_t n = params.units[0];
    if (n != 0) {
      p.state.lines_per_page = static_cast<int32_t>(n);
      p.state.form_length = Clamped(int64_t{n} * p.state.line_spacing);
    } else {
      const int32_t inches = p.NextParameter(params) ? params.units[1] : 0;
      p.state.form_length = inches * 1440;
      p.state.lines_per_page =
          p.state.line_spacing == 0 ? kUnboundedLines : inches * 1440 / p.state.line_spacing;
    }
  }
  p.TraceValue(params, p.state.lines_per_page);
  return kGoOn;
}

// ESC @: 1/6 inch, 10 characters per inch, no emphasis, the USA set.
uint16_t Initialise(Interpreter& p, CommandParams&) {
  p.SetEscpSpacing(240);
  p.state.cpi = 10;
  p.state.emphasis = 0;
  p.state.char_set = 0;
  p.SelectFont();
  return kGoOn;
}

// ESC ! n: bit 0 elite, bit 2 condensed, bit 3 emphasised; the other bits
// (double strike, width, italic, underline) draw nothing of their own.
uint16_t MasterSelect(Interpreter& p, CommandParams& params) {
  if (!params.complete) return kGoOn;
  const uint32_t n = params.units[0];
  p.state.cpi = (n & 4) != 0 ? 17 : (n & 1) != 0 ? 12 : 10;
  p.state.emphasis = (n & 8) != 0 ? 1 : 0;
  p.SelectFont();
  return kGoOn;
}

// ESC $ nL nH: the absolute position, in 1/60 inch from the left margin.
uint16_t AbsolutePosition(Interpreter& p, CommandParams& params) {
  if (!params.complete) return kGoOn;
  const uint32_t n = params.units[0] | params.units[1] << 8;
  BDT_PPS_AMI(p.bdt, p.state.margin_left + n * 24);
  return kGoOn;
}

// ESC R n: the national sets 0 to 13 and 64 (legal).
uint16_t CharacterSet(Interpreter& p, CommandParams& params) {
  const uint32_t n = params.units[0];
  if (params.complete && (n <= 13 || n == 64)) p.state.char_set = static_cast<uint16_t>(n);
  return kGoOn;
}

// ESC b m and the stops of channel m up to NUL.
uint16_t ChannelStops(Interpreter& p, CommandParams& params) {
  if (!params.complete) return kGoOn;
  while (params.count < 18 && p.NextParameter(params) && params.units[params.count - 1] != 0) {
  }
  return kGoOn;
}

// ESC & NUL n m: the characters n to m, each three bytes of spacing and
// width a, then 3 a bytes (24 pins), or one byte and eleven (9 pins).
uint16_t UserCharacters(Interpreter& p, CommandParams& params) {
  if (!params.complete || params.units[2] < params.units[1]) return kGoOn;
  for (uint32_t c = params.units[1]; c <= params.units[2]; ++c) {
    if (NinePin(p)) {
      if (p.SkipRaw(12) < 12) return kGoOn;
      continue;
    }
    uint8_t size[3] = {};
    if (p.ReadRaw(3, size) < 3) return kGoOn;
    if (p.SkipRaw(3u * size[1]) < 3u * size[1]) return kGoOn;
  }
  return kGoOn;
}

// A bit image mode: the bytes of a column, and the pitch of its columns
// and of its dots in twips; a dot pitch of 0 for one that is passed over.
struct ImageMode {
  uint16_t bytes;
  uint16_t column_pitch;
  uint16_t dot_pitch;
};

ImageMode ModeOf(const Interpreter& p, uint32_t m) {
  // Columns an inch: 60, 120, 120, 240, 80, 72 (9-pin), 90, 144 (9-pin).
  static constexpr std::array<uint16_t, 8> kEightDot = {24, 12, 12, 6, 18, 20, 16, 10};
  if (m < kEightDot.size()) {
    if (!NinePin(p) && (m == 5 || m == 7)) return {1, 0, 0};
    return {1, kEightDot[m], static_cast<uint16_t>(NinePin(p) ? 20 : 24)};
  }
  if (!NinePin(p)) {
    switch (m) {
      case 32:
        return {3, 24, 8};
      case 33:
        return {3, 12, 8};
      case 38:
        return {3, 16, 8};
      case 39:
        return {3, 8, 8};
      case 40:
        return {3, 4, 8};
      default:
        break;
    }
  }
  // A mode the printer would not know: its columns are passed over, one
  // byte each below 32, three up to 63, six from there (the 48-dot modes).
  return {static_cast<uint16_t>(m < 32 ? 1 : m < 64 ? 3 : 6), 0, 0};
}

// The bytes a column of ESC * m takes, from its mode.
uint32_t BytesOfMode(const CommandParams& params) {
  const uint32_t m = params.units[0];
  return m < 32 ? 1 : m < 64 ? 3 : 6;
}

// Reads the columns in `mode` to their end, or to the end of the file,
// and draws the whole ones at the pen.
uint16_t DrawColumns(Interpreter& p, CommandParams& params, ImageMode mode) {
  if (!params.complete || params.data_left == 0) return kGoOn;
  p.image_bytes.resize(params.data_left);
  const uint32_t got = p.TakeData(params, p.image_bytes.data(), params.data_left);
  const uint32_t columns = got / mode.bytes;
  if (mode.dot_pitch != 0 && columns > 0) {
    BDT_PIM_BitImage(p.bdt, p.image_bytes.data(), columns, static_cast<uint16_t>(mode.bytes * 8),
                     mode.column_pitch, mode.dot_pitch);
  }
  return kGoOn;
}

// ESC * m nL nH and its columns.
uint16_t BitImage(Interpreter& p, CommandParams& params) {
  return DrawColumns(p, params, ModeOf(p, params.units[0]));
}

// ESC K, L, Y, Z nL nH: the modes 0 to 3.
template <uint32_t kMode>
uint16_t FixedModeImage(Interpreter& p, CommandParams& params) {
  return DrawColumns(p, params, ModeOf(p, kMode));
}

uint32_t TwoBytes(const CommandParams&) { return 2; }

constexpr Command Esc(char16_t code, const char* trace, CommandHandler handler = GoOn) {
  Command c;
  c.lead = kEscape;
  c.code = code;
  c.trace = trace;
  c.handler = handler;
  return c;
}

constexpr Command EscFixed(char16_t code, uint8_t count, const char* trace,
                           CommandHandler handler = GoOn, TraceAt at = TraceAt::kFirst) {
  Command c = Esc(code, trace, handler);
  c.params = ParamKind::kFixed;
  c.count = count;
  c.trace_at = at;
  return c;
}

// ESC `code`, `count` leading bytes, nL nH, then the data.
constexpr Command EscCounted(char16_t code, uint8_t count, const char* trace,
                             CommandHandler handler = GoOn, DataPerCount per = nullptr) {
  Command c = Esc(code, trace, handler);
  c.params = ParamKind::kCounted;
  c.count = count;
  c.per_count = per;
  return c;
}

constexpr Command EscUpToNul(char16_t code, uint8_t most, const char* trace) {
  Command c = Esc(code, trace);
  c.params = ParamKind::kUpToNul;
  c.count = most;
  return c;
}

constexpr Command kRows[] = {
    // Initialise, line spacing and the form.
    Esc(u'@', "\n---- ESC@ ", Initialise),
    Esc(u'0', "\n---- ESC0 ", FixedSpacing<180>),
    Esc(u'1', "\n---- ESC1 ", FixedSpacing<140>),
    Esc(u'2', "\n---- ESC2 ", FixedSpacing<240>),
    EscFixed(u'3', 1, "\n---- ESC3 ", FineSpacing),
    EscFixed(u'A', 1, "\n---- ESCA ", CoarseSpacing),
    EscFixed(u'+', 1, "\n---- ESC+ ", SpacingIn360ths),
    EscFixed(u'J', 1, "\n---- ESCJ ", Advance),
    EscFixed(u'j', 1, "\n---- ESCj "),  // reverse feed: the paper does not go back here
    EscFixed(u'C', 1, "\n---- ESCC    %d", FormLength, TraceAt::kByHandler),
    EscFixed(u'N', 1, "\n---- ESCN "),
    Esc(u'O', "\n---- ESCO "),
    EscUpToNul(u'B', 17, "\n---- ESCB "),
    EscFixed(u'b', 1, "\n---- ESCb ", ChannelStops),
    EscFixed(u'/', 1, "\n---- ESC/ "),
    EscFixed(u'f', 2, "\n---- ESCf "),
    // Pitches and print modes.
    Esc(u'P', "\n---- ESCP ", Pitch<10>),
    Esc(u'M', "\n---- ESCM ", Pitch<12>),
    // 15 characters an inch has no font of its own: the condensed one.
    Esc(u'g', "\n---- ESCg ", Pitch<17>),
    Esc(kShiftIn, "\n---- ESCSI ", Pitch<17>),
    Esc(14, "\n---- ESCSO "),
    EscFixed(u'!', 1, "\n---- ESC! ", MasterSelect),
    Esc(u'E', "\n---- ESCE ", Emphasis<1>),
    Esc(u'F', "\n---- ESCF ", Emphasis<0>),
    Esc(u'G', "\n---- ESCG ", Emphasis<1>),
    Esc(u'H', "\n---- ESCH ", Emphasis<0>),
    Esc(u'4', "\n---- ESC4 "),
    Esc(u'5', "\n---- ESC5 "),
    EscFixed(u'-', 1, "\n---- ESCul "),
    EscFixed(u'W', 1, "\n---- ESCW "),
    EscFixed(u'w', 1, "\n---- ESCw "),
    EscFixed(u'S', 1, "\n---- ESCS "),
    Esc(u'T', "\n---- ESCT "),
    EscFixed(u'p', 1, "\n---- ESCp "),
    EscFixed(u' ', 1, "\n---- ESCsp "),
    EscFixed(u'q', 1, "\n---- ESCq "),
    EscFixed(u'h', 1, "\n---- ESCh "),
    EscFixed(u'X', 3, "\n---- ESCX "),
    EscFixed(u'c', 2, "\n---- ESCc "),
    // Margins, positions and tabs.
    EscFixed(u'l', 1, "\n---- ESCl "),
    EscFixed(u'Q', 1, "\n---- ESCQ "),
    EscFixed(u'$', 2, "\n---- ESC$ ", AbsolutePosition),
    EscFixed(u'\\', 2, "\n---- ESCbs "),
    EscUpToNul(u'D', 33, "\n---- ESCD "),
    EscFixed(u'e', 2, "\n---- ESCe "),
    EscFixed(u'a', 1, "\n---- ESCa "),
    // Quality, typeface, character tables and national sets.
    EscFixed(u'x', 1, "\n---- ESCx "),
    EscFixed(u'k', 1, "\n---- ESCk "),
    EscFixed(u't', 1, "\n---- ESCt "),
    EscFixed(u'R', 1, "\n---- ESCR ", CharacterSet),
    EscFixed(u'I', 1, "\n---- ESCI "),
    EscFixed(u'm', 1, "\n---- ESCm "),
    EscFixed(u'%', 1, "\n---- ESC% "),
    EscFixed(u':', 3, "\n---- ESC: "),
    EscFixed(u'&', 3, "\n---- ESC& ", UserCharacters),
    Esc(u'6', "\n---- ESC6 "),
    Esc(u'7', "\n---- ESC7 "),
    Esc(u'#', "\n---- ESC# "),
    Esc(u'=', "\n---- ESCeq "),
    Esc(u'>', "\n---- ESC> "),
    EscFixed(u'r', 1, "\n---- ESCr "),
    // Paper handling and the print head.
    EscFixed(25, 1, "\n---- ESCEM "),
    Esc(u'8', "\n---- ESC8 "),
    Esc(u'9', "\n---- ESC9 "),
    Esc(u'<', "\n---- ESC< "),
    EscFixed(u'U', 1, "\n---- ESCU "),
    EscFixed(u's', 1, "\n---- ESCs "),
    EscFixed(u'i', 1, "\n---- ESCi "),
    // The extended commands ESC ( c nL nH and their data.
    EscCounted(u'(', 1, "\n---- ESC( "),
    // Bit images, drawn where they stand; ESC ? reassigns a mode.
    EscCounted(u'*', 1, "\n---- ESC* ", BitImage, BytesOfMode),
    EscCounted(u'K', 0, "\n---- ESCK ", FixedModeImage<0>),
    EscCounted(u'L', 0, "\n---- ESCL ", FixedModeImage<1>),
    EscCounted(u'Y', 0, "\n---- ESCY ", FixedModeImage<2>),
    EscCounted(u'Z', 0, "\n---- ESCZ ", FixedModeImage<3>),
    // 9-dot columns of two bytes, which the drawing does not take.
    EscCounted(u'^', 1, "\n---- ESC^ ", GoOn, TwoBytes),
    EscFixed(u'?', 2, "\n---- ESC? "),
};

}  // namespace

const CommandTable& EscpCommands() {
  static const CommandTable table("escp", kRows, ParamUnits::kBytes, IbmCommands());
  return table;
}

void Interpreter::FormByLength() {
  if (state.form_by_length != 0) return;
  // The form was set in lines at the spacing in force until now: the
  // paper it stands for keeps its length, and the lines printed on this
  // page so far keep their place.
  state.form_by_length = 1;
  if (state.form_length == 0) {
    state.form_length = Clamped(int64_t{state.lines_per_page} * state.line_spacing);
  }
  vert_pos = Clamped(int64_t{state.line_no} * state.line_spacing);
}

void Interpreter::SetEscpSpacing(int32_t spacing) {
  if (spacing != state.line_spacing) FormByLength();
  state.line_spacing = spacing;
}

bool Interpreter::LineFitsAfter(int32_t advance) {
  vert_pos = Clamped(int64_t{vert_pos} + advance);
  return int64_t{vert_pos} + state.line_spacing <= state.form_length;
}

}  // namespace kxv
