// Running a row of the command table: its trace, its parameters as the
// row's kind reads them, its handler, and the data a counted command
// leaves; and the way in of the escape sequences.
#include <cstdint>

#include "host/kxvwser.h"
#include "render/command_table.h"
#include "render/interpreter.h"

namespace kxv {
namespace {

// The final unit of an ANSI control sequence.
bool IsFinalUnit(char16_t unit) { return unit >= 0x40 && unit <= 0x7E; }

}  // namespace

uint16_t Interpreter::RunControl(char16_t unit) {
  const Command* row = commands_->Control(unit);
  return row != nullptr ? RunCommand(*row) : kNoRow;
}

bool Interpreter::NextParameter(CommandParams& params) {
  if (params.count == CommandParams::kMaxUnits) return false;
  if (GetNextChar(1) != 0) return false;
  params.units[params.count++] = current;
  return true;
}

bool Interpreter::NextDataUnit(CommandParams& params, char16_t* unit) {
  if (params.data_left == 0) return false;
  if (GetNextChar(1) != 0) {
    params.data_left = 0;
    return false;
  }
  --params.data_left;
  *unit = current;
  return true;
}

void Interpreter::TraceValue(const CommandParams& params, int32_t value) {
  // The row's text is a constant of the table, never text of the file.
  SLog(params.row->trace, value);
}

void Interpreter::TraceText(const char* text) { SLog(text); }

uint16_t Interpreter::RunWithParameters(const Command& row) {
  CommandParams params;
  params.row = &row;
  if (row.trace_at == TraceAt::kFirst && row.trace[0] != 0) SLog(row.trace);
  switch (row.params) {
    case ParamKind::kNone:
      params.complete = true;
      break;
    case ParamKind::kFixed:
      params.complete = true;
      for (uint8_t k = 0; k < row.count && params.complete; ++k) {
        params.complete = NextParameter(params);
      }
      break;
    case ParamKind::kCounted: {
      bool whole = true;
      for (uint8_t k = 0; k < row.count + 2 && whole; ++k) whole = NextParameter(params);
      if (whole) {
        const uint64_t columns = params.units[row.count] + 256u * params.units[row.count + 1];
        const uint64_t per = row.per_count != nullptr ? row.per_count(params) : 1;
        const uint64_t units = columns * per;
        params.data_left = units > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(units);
      }
      params.complete = whole;
      break;
    }
    case ParamKind::kUpToFinal:
      while (params.count < row.count && NextParameter(params)) {
        if (IsFinalUnit(params.units[params.count - 1])) {
          params.complete = true;
          break;
        }
      }
      break;
  }
  const uint16_t answer = row.handler(*this, params);
  // The data the handler did not take is passed over, up to the end of
  // the file and no further.
  char16_t unit;
  while (NextDataUnit(params, &unit)) {
  }
  return answer;
}

uint16_t Interpreter::Escape() {
  // At the end of the file right after ESC nothing is traced and nothing
  // changes.
  if (GetNextChar(1) != 0) return kGoOn;
  const char16_t code = current;
  const Command* row = commands_->Escape(code);
  if (row == nullptr) {
    SLog("\n---- unknown ESC: %X", static_cast<uint32_t>(code));
    return kGoOn;
  }
  return RunCommand(*row);
}

}  // namespace kxv
