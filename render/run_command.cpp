// Running a row of the command table: its trace, its parameters as the
// row's kind reads them, its handler, and the data a counted command
// leaves; and the way in of the escape sequences.
#include <algorithm>
#include <cstdint>

#include "host/kxvwser.h"
#include "render/command_table.h"
#include "render/interpreter.h"

namespace kxv {
namespace {}  // namespace

uint16_t Interpreter::RunControl(char16_t unit) {
  const Command* row = commands_->Control(unit);
  return row != nullptr ? RunCommand(*row) : kNoRow;
}

bool Interpreter::NextParameter(CommandParams& params) {
  if (params.count == CommandParams::kMaxUnits) return false;
  if (commands_->param_units() == ParamUnits::kBytes) {
    uint8_t byte = 0;
    if (ReadRaw(1, &byte) == 0) return false;
    params.units[params.count++] = byte;
    return true;
  }
  if (GetNextChar(1) != 0) return false;
  params.units[params.count++] = current;
  return true;
}

bool Interpreter::NextDataUnit(CommandParams& params, char16_t* unit) {
  if (params.data_left == 0) return false;
  if (commands_->param_units() == ParamUnits::kBytes) {
    uint8_t byte = 0;
    if (TakeData(params, &byte, 1) == 0) return false;
    *unit = byte;
    return true;
  }
  if (GetNextChar(1) != 0) {
    params.data_left = 0;
    return false;
  }
  --params.data_left;
  *unit = current;
  return true;
}

bool Interpreter::NextParameters(CommandParams& params, uint32_t count) {
  if (commands_->param_units() != ParamUnits::kBytes) {
    for (uint32_t k = 0; k < count; ++k) {
      if (!NextParameter(params)) return false;
    }
    return true;
  }
  // Bytes are read in one go.
  uint8_t bytes[CommandParams::kMaxUnits];
  const uint32_t want = std::min(count, CommandParams::kMaxUnits - params.count);
  const uint32_t got = ReadRaw(want, bytes);
  for (uint32_t k = 0; k < got; ++k) params.units[params.count++] = bytes[k];
  return got == count;
}

uint32_t Interpreter::TakeData(CommandParams& params, uint8_t* out, uint32_t max) {
  const uint32_t want = std::min(max, params.data_left);
  const uint32_t got = ReadRaw(want, out);
  // Fewer than asked: the file ends, and with it the data.
  params.data_left = got < want ? 0 : params.data_left - got;
  return got;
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
      params.complete = NextParameters(params, row.count);
      break;
    case ParamKind::kCounted: {
      const bool whole = NextParameters(params, row.count + 2u);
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
      // A unit that can stand in no such sequence (a control code, a
      // character past ASCII) ends it unread: it keeps its own meaning.
      while (params.count < row.count && LookAhead() && IsSequenceUnit(current) &&
             NextParameter(params)) {
        if (IsFinalUnit(params.units[params.count - 1])) {
          params.complete = true;
          break;
        }
      }
      break;
    case ParamKind::kUpToNul:
      while (params.count < row.count && NextParameter(params)) {
        if (params.units[params.count - 1] == 0) {
          params.complete = true;
          break;
        }
      }
      break;
  }
  const uint16_t answer = row.handler(*this, params);
  // The data the handler did not take is passed over, up to the end of
  // the file and no further.
  if (commands_->param_units() == ParamUnits::kBytes) {
    SkipRaw(params.data_left);
    params.data_left = 0;
    return answer;
  }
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
