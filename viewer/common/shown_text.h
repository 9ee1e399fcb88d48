// Text from outside (file names, search texts) made safe to show on a
// terminal.
#pragma once

#include <string>
#include <string_view>

namespace kxv::viewer {

// `text` with every control character (C0, DEL and C1), every byte that
// is not part of valid UTF-8, and the backslash written as an escape, as
// `ls -b` shows names: "\e" as "\033", a newline as "\n", "\" as "\\".
// Printable UTF-8 is kept as it is.
std::string ShownText(std::string_view text);

}  // namespace kxv::viewer
