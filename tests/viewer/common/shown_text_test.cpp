/*
 * Runs one table of strings through ShownText, which must keep printable text and valid UTF-8 and
 * turn control characters and broken UTF-8 into visible escapes.
 */
#include "viewer/common/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kxv::viewer {
namespace {

TEST(ShownText, EscapesWhatATerminalWouldObey) {
  const struct {
    const char* name;
    std::string text;
    // Bytes without a named escape appear as three octal digits: 0x9B is 2*64 + 3*8 + 3, so \233.
    // Some literals are split before "2J" because the hex escape would swallow the 2.
    std::string shown;
  } cases[] = {
      {"plain", "report.prn", "report.prn"},
      {"UTF-8 kept", "r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt",
       "r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt"},
      {"a title sequence", "a\x1B]0;owned\x07z", "a\\033]0;owned\\az"},
      {"a colour sequence", "\x1B[31mred", "\\033[31mred"},
      {"named controls", "\t\n\r\b\f\v", "\\t\\n\\r\\b\\f\\v"},
      {"NUL and DEL", std::string("a\0b\x7F", 4), "a\\000b\\177"},
      {"a C1 control in UTF-8",
       "x\xC2\x9B"
       "2J",
       "x\\302\\2332J"},
      {"a lone C1 byte",
       "x\x9B"
       "2J",
       "x\\2332J"},
      {"a cut sequence", "\xE6\x97", "\\346\\227"},
      {"an overlong slash", "\xC0\xAF", "\\300\\257"},
      {"a surrogate", "\xED\xA0\x80", "\\355\\240\\200"},
      {"the backslash", "a\\b", "a\\\\b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownText(c.text), c.shown);
  }
}

}  // namespace
}  // namespace kxv::viewer
