/*
 * Checks the answer of BDT_CompareStrings, called here without a context. A table of pairs of
 * equal length settles which texts count as equal under which flags, looking only at zero or not
 * zero. The tests after it take what the table leaves out: odd lengths, null texts, units beyond
 * the given length and the sign.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/kxvbdt.h"

namespace {

// Bits that can be combined, so both together are 3. MatchSearchText passes the same two: 1 from
// ulSearchFlags, 2 from ulSearchOption.
constexpr uint32_t kCase = 1;
constexpr uint32_t kMarks = 2;

struct CompareCase {
  const char* name;
  std::u16string pattern;
  std::u16string text;
  uint32_t flags;
  bool equal;
};

// Ignoring marks does not fold case: under kMarks alone U+00C9 is read as E, which still differs
// from e. The two emoji share the first surrogate, D83D, so that pair differs only in its second
// unit.
const CompareCase kCases[] = {
    {"same text", u"Hello", u"Hello", 0, true},
    {"case differs, exact", u"Hello", u"hello", 0, false},
    {"case differs, case ignored", u"HeLLo", u"hEllO", kCase, true},
    {"different letters, case ignored", u"abc", u"abd", kCase, false},
    {"mismatch at the first unit", u"xbc", u"abc", kCase | kMarks, false},
    {"final sigma folds to sigma", u"\u03C3", u"\u03C2", kCase, true},
    {"kelvin sign folds to k", u"k", u"\u212A", kCase, true},
    {"cyrillic capital", u"\u0416", u"\u0436", kCase, true},
    {"accent, exact", u"caf\u00E9", u"cafe", 0, false},
    {"accent, diacritics ignored", u"caf\u00E9", u"cafe", kMarks, true},
    {"accent either side", u"cafe", u"caf\u00E9", kMarks, true},
    {"tilde", u"\u00F1", u"n", kMarks, true},
    {"two marks", u"\u1EC7", u"e", kMarks, true},
    {"capital accent, diacritics only", u"\u00C9", u"e", kMarks, false},
    {"capital accent, both ignored", u"\u00C9", u"e", kCase | kMarks, true},
    {"accent, case only", u"\u00E9", u"e", kCase, false},
    {"capital I with dot, both ignored", u"\u0130", u"i", kCase | kMarks, true},
    {"a combining mark is no base letter", u"\u0344", u"\u0308", kMarks, false},
    {"o with stroke has no base letter", u"\u00F8", u"o", kMarks, false},
    {"hangul syllable is not a letter with marks", u"\uAC00", u"\u1100", kMarks, false},
    {"accented capital against lower accented, case", u"\u00C9", u"\u00E9", kCase, true},
    {"surrogate pair exact", u"\U0001F600", u"\U0001F600", 0, true},
    {"surrogate pair differs", u"\U0001F600", u"\U0001F601", kCase | kMarks, false},
};

TEST(CompareStrings, Table) {
  for (const CompareCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The pattern's length is passed for both texts; a shorter text would be read past its end.
    ASSERT_EQ(c.pattern.size(), c.text.size());
    const auto n = static_cast<int32_t>(c.pattern.size());
    const int32_t r = BDT_CompareStrings(nullptr, c.pattern.data(), n, c.text.data(), n, c.flags);
    EXPECT_EQ(r == 0, c.equal) << "answer " << r;
  }
}

TEST(CompareStrings, LengthsDecideFirst) {
  struct Row {
    const char* name;
    int32_t pattern_length;
    int32_t text_length;
  };
  const Row rows[] = {
      {"both empty", 0, 0},
      {"different lengths", 3, 2},
      {"negative lengths", -1, -1},
  };
  // Both sides get this same pointer, so only the lengths can make the answer unequal. Lengths 0
  // and 0 count as unequal too, which is why an empty search text gives no hit in MatchSearchText.
  const char16_t* text = u"abc";
  for (const Row& r : rows) {
    for (uint32_t flags = 0; flags < 4; ++flags) {
      SCOPED_TRACE(std::string(r.name) + ", flags " + std::to_string(flags));
      EXPECT_NE(BDT_CompareStrings(nullptr, text, r.pattern_length, text, r.text_length, flags), 0);
    }
  }
}

TEST(CompareStrings, NullTextNeverMatches) {
  EXPECT_NE(BDT_CompareStrings(nullptr, nullptr, 1, u"a", 1, 0), 0);
  EXPECT_NE(BDT_CompareStrings(nullptr, u"a", 1, nullptr, 1, kCase), 0);
}

TEST(CompareStrings, ComparesOnlyTheGivenLength) {
  EXPECT_EQ(BDT_CompareStrings(nullptr, u"abX", 2, u"abY", 2, 0), 0);
  EXPECT_EQ(BDT_CompareStrings(nullptr, u"ABX", 2, u"abY", 2, kCase), 0);
}

TEST(CompareStrings, AnswersTheSignOfTheFirstDifference) {
  EXPECT_LT(BDT_CompareStrings(nullptr, u"ab", 2, u"ac", 2, 0), 0);
  // With case ignored a and A are equal, so c against B decides.
  EXPECT_GT(BDT_CompareStrings(nullptr, u"ac", 2, u"AB", 2, kCase), 0);
}

}  // namespace
