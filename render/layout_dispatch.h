// The scan and the search hand the layout codes, and only those, to the
// rows of the command table that the drawing runs, so that all three
// break pages alike.
#pragma once

#include <cstdint>

#include "render/command_table.h"
#include "render/interpreter.h"

namespace kxv {

// OnLayoutCode's answer for a unit that is no layout code.
inline constexpr uint16_t kNotLayoutCode = Interpreter::kNoRow;

// Runs the row of the current character when it is a layout code and
// answers the handler's answer (1 go on, 2 or 0 the page was ended);
// kNotLayoutCode for any other character, which is left alone.
inline uint16_t OnLayoutCode(Interpreter& f) {
  const Command* row = f.commands().Control(f.current);
  if (row == nullptr || !row->layout) return kNotLayoutCode;
  return f.RunCommand(*row);
}

}  // namespace kxv
