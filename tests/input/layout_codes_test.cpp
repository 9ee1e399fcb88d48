// The set of layout codes, and the search for the first of them that the
// scan and the search walk pass over plain text with.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/layout_codes.h"

namespace kxv::test {
namespace {

TEST(LayoutCodes, AreLineFeedFormFeedShiftInDc2AndEscapeAlone) {
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    const bool expected = u == 10 || u == 12 || u == 15 || u == 18 || u == 27;
    ASSERT_EQ(IsLayoutCode(static_cast<char16_t>(u)), expected) << "unit " << u;
  }
}

// The first layout code in `units` as a plain loop finds it.
std::size_t PlainFirst(const std::u16string& units) {
  std::size_t i = 0;
  while (i < units.size() && !IsLayoutCode(units[i])) ++i;
  return i;
}

TEST(LayoutCodes, FindLayoutCodeStopsAtTheFirstWhereverItStands) {
  // Units that a wide comparison could take for a code: other controls,
  // the codes with a high byte set, and the units next to them.
  const std::vector<char16_t> near_misses = {0,      9,      11,     13,     26,     28,     31,
                                             32,     0x7F,   0x80,   0x010A, 0x0A0A, 0x1B1B, 0x7F0A,
                                             0x800A, 0xFF0C, 0x8012, 0xFFFF, u'a'};
  for (char16_t code : kLayoutCodes) {
    for (char16_t filler : near_misses) {
      // Lengths and positions across the paths of thirty-two, sixteen,
      // eight and one unit at a time.
      for (std::size_t length = 0; length <= 72; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
          std::u16string units(length, filler);
          if (at < length) units[at] = code;
          SCOPED_TRACE("code " + std::to_string(code) + ", filler " + std::to_string(filler) +
                       ", length " + std::to_string(length) + ", at " + std::to_string(at));
          const char16_t* begin = units.data();
          const char16_t* found = FindLayoutCode(begin, begin + units.size());
          ASSERT_EQ(static_cast<std::size_t>(found - begin), PlainFirst(units));
        }
      }
    }
  }
}

TEST(LayoutCodes, FindLayoutCodeTakesTheEarlierOfTwo) {
  for (char16_t first : kLayoutCodes) {
    for (char16_t second : kLayoutCodes) {
      for (std::size_t at = 0; at < 65; ++at) {
        std::u16string units(66, u'x');
        units[at] = first;
        units[at + 1] = second;
        const char16_t* begin = units.data();
        EXPECT_EQ(FindLayoutCode(begin, begin + units.size()) - begin,
                  static_cast<std::ptrdiff_t>(at))
            << int{first} << " then " << int{second} << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace kxv::test
