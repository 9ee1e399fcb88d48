// Character dispatch while a page is drawn: the control codes, the text
// run, the printer's overstrike and the highlight of search hits.
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "render/interpreter.h"
#include "render/national_sets.h"

namespace kxv {
namespace {

constexpr char16_t kUnderscore = u'_';

bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

void WriteUnits(HBdt bdt, const char16_t* units, uint16_t count, uint16_t style, uint32_t hilited) {
  if (style != 0) {
    BDT_PTX_WriteStruck(bdt, units, count, style, hilited != 0 ? 1 : 0);
  } else if (hilited != 0) {
    BDT_PTX_WriteHilited(bdt, units, count, 0);
  } else {
    BDT_PTX_Write(bdt, units, count, 0);
  }
}

}  // namespace

uint16_t Interpreter::DispatchChar() {
  if (current < 32) {
    const Command* row = commands_->Control(current);
    if (row != nullptr) {
      // A control code with a row ends the pending run first, so that text
      // before it keeps the font that was current; BS takes the character
      // before it off the run instead.
      if (!row->keeps_run) FlushRun();
      return RunCommand(*row);
    }
  }
  // Most characters go straight into a plain run.
  if (TakesPlainUnits()) {
    *run_at++ = current;
    ++run_length;
    return kGoOn;
  }
  return OnPrintable();
}

uint16_t Interpreter::Backspace() {
  // A BS right after a BS: the first one's character is struck by nothing.
  if (struck_length > 0) WriteStruck();
  if (held_length > 0) {
    struck_units[0] = held_unit;
    struck_length = 1;
    struck_style = 0;
    struck_hilited = held_hilited;
    held_length = 0;
    return kGoOn;
  }
  if (run_length == 0) {
    BDT_PPS_BackCell(bdt, state.margin_left);
    return kGoOn;
  }
  // The character before the BS waits for the one struck over it, which
  // decides how the cell is drawn; the move back waits with it.
  uint16_t n = 1;
  if (run_length >= 2 && IsLowSurrogate(run_units[run_length - 1]) &&
      IsHighSurrogate(run_units[run_length - 2])) {
    n = 2;
  }
  run_length = static_cast<uint16_t>(run_length - n);
  run_at = run_units + run_length;
  for (uint16_t k = 0; k < n; ++k) struck_units[k] = run_units[run_length + k];
  const uint16_t style = run_style;
  const uint32_t hilited = run_hilited;
  FlushRun();
  struck_length = n;
  struck_style = style;
  struck_hilited = hilited;
  return kGoOn;
}

uint16_t Interpreter::Tab() {
  BDT_PPS_Tab(bdt, state.margin_left);
  return kGoOn;
}

uint16_t Interpreter::CarriageReturn() {
  // Back to the left margin on the same line: what follows overprints.
  BDT_PPS_AMI(bdt, state.margin_left);
  return kGoOn;
}

uint16_t Interpreter::LineFeed() {
  if (asa_carriage_control) return AsaLineFeed();
  BDT_PPS_AMI(bdt, state.margin_left);
  return AdvanceLine();
}

uint16_t Interpreter::AdvanceLine() {
  BDT_PPS_RMB(bdt, state.line_spacing);
  ++state.line_no;
  if (state.form_by_length != 0) {
    // The paper ends where the form does: the page is full when the line
    // after this one would not fit on it.
    if (LineFitsAfter(state.line_spacing)) return kGoOn;
  } else if (state.line_no < state.lines_per_page) {
    return kGoOn;
  }
  return PageFilled();
}

uint16_t Interpreter::PageFilled() {
  // A form feed right after the page-filling line feed ends the page
  // itself, so that the two make one page break and no empty page.
  if (LookAhead() && current == kFormFeed) return kGoOn;
  // Nor do line ends alone after it make a page: the end of the file
  // closes this one.
  if (OnlyBlankLinesLeft()) return kGoOn;
  SLog("\n-- PAG_End");
  ++current_page;
  const int32_t answer = BDT_PAG_End(bdt);
  return (answer & 0xFFFF) == 0 ? kStop : kNewPage;
}

uint16_t Interpreter::FormFeed() {
  // A form feed that is the last character of the file, or that only line
  // ends follow, ends nothing: the driver closes the last page when it
  // meets the end of the file.
  if (!LookAhead() || OnlyBlankLinesLeft()) return kGoOn;
  SLog("\n-- PAG_End");
  ++current_page;
  const int32_t answer = BDT_PAG_End(bdt);
  if ((answer & 0xFFFF) == 0) return kStop;
  state.line_no = 0;
  vert_pos = 0;
  return kNewPage;
}

uint16_t Interpreter::FlushRun() {
  if (struck_length > 0) WriteStruck();
  if (held_length > 0) CommitHeld();
  if (run_length > 0) {
    // A hit's units reach the trace only as the file's text around them.
    if (run_hilited == 0) {
      SLog("\n     TEXT: ");
      SLogData(run_units, 2u * run_length);
    }
    WriteUnits(bdt, run_units, run_length, run_style, run_hilited);
  }
  run_length = 0;
  run_at = run_units;
  run_style = 0;
  run_hilited = 0;
  return 0;
}

void Interpreter::WriteStruck() {
  if (run_length > 0) {
    const uint16_t struck = struck_length;
    struck_length = 0;  // the run alone
    FlushRun();
    struck_length = struck;
  }
  if (struck_hilited == 0) {
    SLog("\n     TEXT: ");
    SLogData(struck_units, 2u * struck_length);
  }
  WriteUnits(bdt, struck_units, struck_length, struck_style, struck_hilited);
  struck_length = 0;
  BDT_PPS_BackCell(bdt, state.margin_left);
}

void Interpreter::CommitHeld() {
  held_length = 0;
  AddToRun(&held_unit, 1, 0, held_hilited);
}

void Interpreter::AddToRun(const char16_t* units, uint16_t count, uint16_t style,
                           uint32_t hilited) {
  if (run_length > 0 && (style != run_style || hilited != run_hilited)) {
    // The text before a hit is written as the hit's own write would find
    // it, without a trace line of its own.
    if (hilited != 0 && run_hilited == 0 && style == run_style) {
      WriteUnits(bdt, run_units, run_length, run_style, run_hilited);
      run_length = 0;
      run_at = run_units;
    } else {
      FlushRun();
    }
  }
  // The two units of a surrogate pair go in one run: a high surrogate
  // that would take the run's last place begins the next run.
  if (run_length + count > kRunUnits ||
      (count == 1 && IsHighSurrogate(units[0]) && run_length == kRunUnits - 1)) {
    FlushRun();
  }
  run_style = style;
  run_hilited = hilited;
  for (uint16_t k = 0; k < count; ++k) *run_at++ = units[k];
  run_length = static_cast<uint16_t>(run_length + count);
}

uint32_t Interpreter::InHighlight() {
  if (in_hit != 0) {
    if (UnitPos(0) < hit_end) return 1;
    in_hit = 0;
  }
  // An empty search text highlights nothing: no unit would stand in it.
  if (search_text == nullptr || search_length == 0 || MatchSearchText() != 1) return 0;
  // Every unit of the hit goes on through the dispatch, so that the layout
  // codes in it keep their effect; the printable ones are drawn
  // highlighted, as the file has them.
  in_hit = 1;
  hit_end = UnitPos(hit_units);
  // Each hit is a write of its own, also right after another.
  if (run_length > 0 && run_hilited != 0) {
    WriteUnits(bdt, run_units, run_length, run_style, run_hilited);
    run_length = 0;
    run_at = run_units;
  }
  return 1;
}

uint16_t Interpreter::OnPrintable() {
  if (held_length > 0) CommitHeld();
  const uint32_t hilited = InHighlight();
  // The national set of the ESC/P printer draws its own glyphs; the search
  // has matched the file's character.
  if (state.char_set != 0) current = NationalGlyph(state.char_set, current);
  if (struck_length > 0) {
    // The character is struck over the one before the BS, in its cell.
    const char16_t x = struck_units[0];
    const bool single = struck_length == 1 && !IsHighSurrogate(current) && !IsLowSurrogate(current);
    const uint32_t both_hilited = hilited | struck_hilited;
    if (single && current == x) {
      struck_length = 0;
      AddToRun(&x, 1, static_cast<uint16_t>(struck_style | kBdtStruckEmphasised), both_hilited);
      return kGoOn;
    }
    if (single && (x == kUnderscore || current == kUnderscore)) {
      const char16_t shown = x == kUnderscore ? current : x;
      struck_length = 0;
      AddToRun(&shown, 1, static_cast<uint16_t>(struck_style | kBdtStruckUnderlined), both_hilited);
      return kGoOn;
    }
    // Any other pair: both are drawn in the cell, the later one over.
    WriteStruck();
  }
  if (run_length > 0 && run_style != 0 && hilited == run_hilited) {
    held_unit = current;
    held_length = 1;
    held_hilited = hilited;
    return kGoOn;
  }
  AddToRun(&current, 1, 0, hilited);
  return kGoOn;
}

}  // namespace kxv
