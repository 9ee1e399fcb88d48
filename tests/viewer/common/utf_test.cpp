/*
 * Checks the conversion between UTF-8 and UTF-16 in both directions. Utf8ToUtf16 refuses malformed
 * input by returning no value, while Utf16ToUtf8 puts a replacement character where a surrogate
 * has no partner.
 */
#include "viewer/common/utf.h"

#include <gtest/gtest.h>

namespace kxv::viewer {
namespace {

TEST(Utf, ValidTextRoundTrips) {
  const struct {
    const char* name;
    std::string utf8;
    // For the surrogate pair, U+1D11E less 0x10000 is 0xD11E; its upper ten bits added to 0xD800
    // give 0xD834, its lower ten added to 0xDC00 give 0xDD1E.
    std::u16string utf16;
  } cases[] = {
      {"ascii", "abc", u"abc"},
      {"two-byte", "d\xc3\xa9j\xc3\xa0", u"d\u00e9j\u00e0"},
      {"three-byte", "\xe6\x97\xa5\xe6\x9c\xac", u"\u65e5\u672c"},
      {"four-byte becomes a surrogate pair", "\xf0\x9d\x84\x9e", u"\U0001D11E"},
      {"control characters stay",
       std::string("a\tb\x1b"
                   "E",
                   5),
       u"a\tb\x1b"
       "E"},
      {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"empty", "", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto units = Utf8ToUtf16(c.utf8);
    ASSERT_TRUE(units.has_value());
    EXPECT_EQ(*units, c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Utf, InvalidUtf8IsRefused) {
  const struct {
    const char* name;
    // Decoded without checks, C0 AF would be "/", ED A0 80 would be U+D800 and F4 90 80 80 would
    // be U+110000.
    std::string bytes;
  } cases[] = {
      {"lone continuation byte", "\x80"},    {"cut sequence", "\xe6\x97"},
      {"overlong slash", "\xc0\xaf"},        {"encoded surrogate", "\xed\xa0\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80"}, {"byte FF", "\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Utf8ToUtf16(c.bytes).has_value());
  }
}

TEST(Utf, LoneSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD834), u'b'}),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDD1E)}), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace kxv::viewer
