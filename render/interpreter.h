// The interpreter: the emulated printer over the reader. It runs the
// control codes and escape sequences of its command table, collects the
// text run, draws the printer's overstrike and the highlight of search
// hits, binds and selects the fonts, keeps the page records and walks the
// file to scan or draw its pages.
#pragma once

#include <cstdint>
#include <vector>

#include "host/handles.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "host/page_state.h"
#include "input/reader.h"
#include "render/command_table.h"

namespace kxv {

class Interpreter : public Reader {
 public:
  static constexpr uint16_t kRunUnits = 1024;     // the text run
  static constexpr uint16_t kFontNameUnits = 36;  // face name incl. the zero

  Interpreter(uint16_t file, HBdt bdt, FltIo* io) : Reader(file, bdt, io) {}
  virtual ~Interpreter() { ReleasePageList(); }

  // The command set in force (the printer's own until another is set).
  const CommandTable& commands() const { return *commands_; }
  void SetCommands(const CommandTable& table) { commands_ = &table; }

  // The walks (render/scan.cpp, render/driver.cpp): the whole file into
  // page records with drawing off; the pages from the reader's position.
  uint16_t ScanPages();
  uint16_t DrawPages();

  // Page records (render/page_records.cpp). The live state goes into the
  // host's list as its record of the current page; RestoreState copies
  // `record` (null: none) over the live state and restarts the reader
  // there; GoToPage does that with the stored record of `page`.
  int32_t SaveState();
  uint16_t RestoreState(const PrinterState* record);
  uint16_t GoToPage(uint32_t page);
  void ReleasePageList();

  // Fonts (render/fonts.cpp).
  void MapFonts();
  void SelectFont();

  // Runs the row of control code `unit` in the table in force: writes its
  // trace and calls its handler. A unit without a row is left alone
  // (kNoRow).
  static constexpr uint16_t kNoRow = 0xFFFF;
  uint16_t RunControl(char16_t unit);
  // Runs `row`: its trace, its parameters, its handler, then passes over
  // the data the handler left. Inline for the rows without parameters,
  // which every line feed of the scan runs.
  uint16_t RunCommand(const Command& row) {
    if (row.params != ParamKind::kNone) return RunWithParameters(row);
    if (row.trace[0] != 0 && row.trace_at == TraceAt::kFirst && SLogIsOn()) TraceText(row.trace);
    CommandParams params;
    params.row = &row;
    params.complete = true;
    return row.handler(*this, params);
  }
  // The next unit of the file as one more parameter of `params`; false at
  // the end of the file or when `params` is full.
  bool NextParameter(CommandParams& params);
  // `count` more parameters; false when the file or the bound ends them.
  bool NextParameters(CommandParams& params, uint32_t count);
  // The next unit of a counted command's data, into *unit; false when
  // none is left or the file ends.
  bool NextDataUnit(CommandParams& params, char16_t* unit);
  // Up to `max` units of a counted command's data as bytes into `out`,
  // for a command set whose parameters are bytes; answers how many, fewer
  // when the file ends.
  uint32_t TakeData(CommandParams& params, uint8_t* out, uint32_t max);
  // Writes the trace text of `params.row`, which takes `value`.
  void TraceValue(const CommandParams& params, int32_t value);
  // Writes `text`, a trace text of the table.
  static void TraceText(const char* text);

  // Gives the rendering library the text attributes of the state, for the
  // text written from now on (render/ansi_sequences.cpp sets them). A page
  // begins with them only when they are not the defaults, so that files
  // without them make no call and a page drawn alone makes the calls it
  // makes in a run of pages; before a drawing begins its first page, the
  // defaults go back where other ones were given.
  void SendTextAttributes();
  void SendTextAttributesAtPageStart() {
    if ((state.text_attributes | state.foreground | state.background) != 0) SendTextAttributes();
  }
  void ResetTextAttributes() {
    if (attributes_sent) {
      BDT_PTX_SetAttributes(bdt, 0, 0, 0);
      attributes_sent = false;
    }
  }

  // Character dispatch (render/dispatch.cpp): the control codes through
  // the table, every other character into the run.
  uint16_t DispatchChar();
  // The handlers of LF, FF and ESC as the other layers call them: each
  // runs its row of the table in force.
  uint16_t OnLF() { return RunControl(kLineFeed); }
  uint16_t OnFF() { return RunControl(kFormFeed); }
  uint16_t OnESC() { return RunControl(kEscape); }
  // What the rows of the control codes do (render/dispatch.cpp).
  uint16_t Backspace();
  uint16_t Tab();
  uint16_t CarriageReturn();
  uint16_t LineFeed();
  uint16_t FormFeed();
  // One line advance after the return to the margin: ends the page when
  // it fills the form.
  uint16_t AdvanceLine();
  // With ASA carriage control (render/carriage_control.cpp): the line feed
  // ends a line, and the control unit that begins the next one, which is
  // never printed, says how the paper moves before it. The file's first
  // control unit is passed over as the file is opened and scanned.
  uint16_t AsaLineFeed();
  void SkipFirstCarriageControl();
  // The page is full: ends it as a line feed does at the line limit,
  // unless a form feed or only line ends follow. A line feed's answers.
  uint16_t PageFilled();

  // The ESC/P printer's vertical motion (render/escp_commands.cpp). The
  // line spacing becomes `spacing`; a change makes the vertical position
  // end the pages from here on (FormByLength), against the form as a
  // length.
  void SetEscpSpacing(int32_t spacing);
  void FormByLength();
  // Moves the vertical position down by `advance`, and answers whether a
  // line still fits below it on the form.
  bool LineFitsAfter(int32_t advance);
  // The escape sequences' way in: reads the command unit and runs its row
  // of the table in force, or traces it as unknown (render/escapes.cpp).
  uint16_t Escape();
  uint16_t OnPrintable();
  uint16_t FlushRun();
  // Puts `count` units (1 or 2) of one character into the run, which is
  // written first when it holds another style or highlight or is full.
  void AddToRun(const char16_t* units, uint16_t count, uint16_t style, uint32_t hilited);
  // Writes the run, then the character struck over (struck_units), and
  // moves back over its cell, so that what follows overprints it.
  void WriteStruck();
  // Puts the held unit into the run.
  void CommitHeld();
  // Whether the current unit stands in a highlighted hit; begins a hit
  // when the search text starts at it.
  uint32_t InHighlight();

  // The match rule, which the search layer gives: 1 when the search text
  // starts at the current unit, with hit_units the units the hit spans.
  // None here.
  virtual uint16_t MatchSearchText() { return 0; }

  // Column 1 of every line is an ASA carriage control (set as the file
  // is opened, from BDT_GetCarriageControl).
  bool asa_carriage_control = false;
  // The rendering library holds text attributes other than the defaults.
  bool attributes_sent = false;
  // Whether a printable unit goes straight into the run as it is: no
  // search text, nothing struck or held, no national character set, room
  // in the run (its last place is left to AddToRun, which keeps a
  // surrogate pair together).
  bool TakesPlainUnits() const {
    return search_text == nullptr &&
           (held_length | struck_length | run_style | state.char_set) == 0 && run_hilited == 0 &&
           run_length < kRunUnits - 1;
  }

  HList page_list = nullptr;                // one record per page
  uint32_t current_page = 0;                // from 0
  uint32_t document_begun = 0;              // the rendering document has been begun
  char16_t font_name[kFontNameUnits] = {};  // face name of the bindings
  // The text run.
  uint16_t run_length = 0;
  char16_t* run_at = nullptr;  // where the next unit goes
  char16_t run_units[kRunUnits];
  // The search text whose hits the drawing highlights (not owned), and its
  // length; the search layer sets them.
  const char16_t* search_text = nullptr;
  uint16_t search_length = 0;

  // The printer's overstrike and the highlight.
  // The run's kind: the struck style of all its units (0: plain), and
  // whether they stand in a highlighted hit.
  uint16_t run_style = 0;
  uint32_t run_hilited = 0;
  // The character that a BS has just passed back over, waiting for what
  // is struck over it; struck_length 0: none.
  char16_t struck_units[2] = {};
  uint16_t struck_length = 0;
  uint16_t struck_style = 0;
  uint32_t struck_hilited = 0;
  // A plain unit after a run in a struck style, held back until it is
  // known whether a BS strikes it too, so that a struck word stays one run.
  char16_t held_unit = 0;
  uint16_t held_length = 0;
  uint32_t held_hilited = 0;
  // The highlighted hit being drawn ends before byte hit_end.
  uint32_t in_hit = 0;
  uint32_t hit_end = 0;
  uint32_t hit_units = 0;

  // The command set's printer (host/emulation.h), for the units that
  // differ between 24 and 9 pins.
  uint32_t emulation = 0;
  // Down the current page from its first line, 1/1440 inch, while the
  // vertical position ends pages (PrinterState::form_by_length).
  int32_t vert_pos = 0;
  // The columns of the bit image being read, and the bytes of a command
  // passed over.
  std::vector<uint8_t> image_bytes;

 private:
  uint16_t RunWithParameters(const Command& row);

  const CommandTable* commands_ = &IbmCommands();
};

}  // namespace kxv
