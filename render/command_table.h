// The printer's command table: one row per control code and escape
// sequence, giving its bytes, how its parameters are read, its handler
// and its trace text. The interpreter holds a pointer to the table in
// force, so that a printer that speaks another command set is another
// table; commands.cpp holds the printer's own (IbmCommands()).
//
// Adding a command is one row and one handler.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "input/layout_codes.h"

namespace kxv {

class Interpreter;
struct Command;

// How the parameters of an escape sequence are read after its command
// unit. Control codes read none.
enum class ParamKind : uint8_t {
  kNone,
  // `count` units.
  kFixed,
  // `count` units, then a count of data units as two units, low one first
  // (nL nH, as a bit image has it), then the data: nL + 256 * nH times the
  // row's `per_count` units (1 when null).
  kCounted,
  // Units up to and including a final unit 0x40-0x7E (as an ANSI control
  // sequence ends), at most `count` units.
  kUpToFinal,
  // Units up to and including a NUL (as a list of tab stops ends), at
  // most `count` units.
  kUpToNul,
};

// The units of a kUpToFinal command: parameter, intermediate and final
// units, and the final ones, as an ANSI control sequence has them.
inline bool IsSequenceUnit(char16_t unit) { return unit >= 0x20 && unit <= 0x7E; }
inline bool IsFinalUnit(char16_t unit) { return unit >= 0x40 && unit <= 0x7E; }

// What a command set's parameters are: the units the reader decodes (the
// IBM printer's, whose parameter is the character as decoded), or the
// file's bytes as they stand (ESC/P, whose counts and dot patterns take
// every value from 0 to 255 whatever the code page). As bytes, each
// parameter unit and each data unit is one byte, 0 to 255.
enum class ParamUnits : uint8_t { kDecoded, kBytes };

// What a handler is given: the parameter units read, and the data of a
// counted command still in the file.
struct CommandParams {
  static constexpr uint32_t kMaxUnits = 64;
  const Command* row = nullptr;  // the row being run
  // The parameters read, in order. Only the first `count` are set: the
  // rows without parameters, which every line feed runs, leave the rest
  // as it is.
  char16_t units[kMaxUnits];
  uint32_t count = 0;  // how many of them were read
  // Every parameter the row asks for was read (for kUpToFinal: the final
  // unit among them); false when the file or the bound ended them first.
  bool complete = false;
  // Data units of a kCounted command not yet read. The handler may take
  // them with Interpreter::NextDataUnit; the interpreter passes over the
  // rest after the handler, stopping at the end of the file.
  uint32_t data_left = 0;
};

// The answers of the handlers, which tell the caller of the interpreter
// what to do next: go on, or the page was ended and the caller stops
// (BDT_PAG_End answered 0) or begins the next page.
inline constexpr uint16_t kStop = 0;
inline constexpr uint16_t kGoOn = 1;
inline constexpr uint16_t kNewPage = 2;

using CommandHandler = uint16_t (*)(Interpreter& printer, CommandParams& params);

// Units of data per count of a kCounted command, from its leading
// parameters (the mode of a bit image).
using DataPerCount = uint32_t (*)(const CommandParams& params);

// When the row's trace text is written.
enum class TraceAt : uint8_t {
  kFirst,      // before the parameters are read; the text is a plain text
  kByHandler,  // by the handler, through Interpreter::TraceValue, once it
               // knows the one value the text's %d takes
};

struct Command {
  // The control code; or ESC for an escape sequence, whose command unit
  // is `code` (0 in the row of the control code ESC itself).
  char16_t lead = 0;
  char16_t code = 0;
  ParamKind params = ParamKind::kNone;
  uint8_t count = 0;  // as ParamKind says
  CommandHandler handler = nullptr;
  const char* trace = "";
  TraceAt trace_at = TraceAt::kFirst;
  // Control codes: whether the scan and the search hand it over too
  // (the codes of input/layout_codes.h, which change the page layout);
  // and whether the pending text run stays unwritten before it (BS takes
  // the character before it off the run).
  bool layout = false;
  bool keeps_run = false;
  DataPerCount per_count = nullptr;

  constexpr bool IsEscape() const { return lead == kEscape && code != 0; }
};

// A command set: its rows, and an index to find a row by its first units.
// Constant-initialised from a table of static storage.
class CommandTable {
 public:
  static constexpr char16_t kEscapeCodes = 128;  // command units indexed

  constexpr CommandTable(const char* name, std::span<const Command> rows,
                         ParamUnits units = ParamUnits::kDecoded)
      : name_(name), rows_(rows), units_(units) {
    for (const Command& row : rows) {
      if (row.IsEscape()) {
        if (row.code < kEscapeCodes && escapes_[row.code] == nullptr) escapes_[row.code] = &row;
      } else if (row.lead < 32 && controls_[row.lead] == nullptr) {
        controls_[row.lead] = &row;
      }
    }
  }
  // A command set with the rows of `base` for the control codes it has no
  // row of: another printer's escape sequences over the same control
  // codes.
  CommandTable(const char* name, std::span<const Command> rows, ParamUnits units,
               const CommandTable& base)
      : CommandTable(name, rows, units) {
    for (char16_t unit = 0; unit < 32; ++unit) {
      if (controls_[unit] == nullptr) controls_[unit] = base.Control(unit);
    }
  }

  const char* name() const { return name_; }
  std::span<const Command> rows() const { return rows_; }
  ParamUnits param_units() const { return units_; }

  // The row of control code `unit`, or null.
  const Command* Control(char16_t unit) const { return unit < 32 ? controls_[unit] : nullptr; }
  // The row of the escape sequence with command unit `code`, or null.
  const Command* Escape(char16_t code) const {
    return code < kEscapeCodes ? escapes_[code] : nullptr;
  }

 private:
  const char* name_;
  std::span<const Command> rows_;
  ParamUnits units_ = ParamUnits::kDecoded;
  std::array<const Command*, 32> controls_{};
  std::array<const Command*, kEscapeCodes> escapes_{};
};

// The command set of the emulated printer: the control codes and escape
// sequences of an IBM-style dot-matrix printer.
const CommandTable& IbmCommands();

// The ESC/P command set (render/escp_commands.cpp) over the IBM printer's
// control codes; its parameters are bytes.
const CommandTable& EscpCommands();

}  // namespace kxv
