/*
 * Checks that BDT_NormalizeString turns UTF-16 text into NFC and answers the length of the whole
 * result in 16-bit units, even when the buffer holds less. A refused call answers -1. The tests
 * pass a null context and share only the case table and a filler unit; where stray or absent
 * writes matter, the output is filled with it beforehand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kxvbdt.h"

namespace {

// Neither zero nor part of an expected text, so a unit that still holds it was not written.
constexpr char16_t kSentinel = 0xBEEF;

struct NfcCase {
  const char* name;
  std::u16string text;
  std::u16string nfc;
};

// In the reordering case U+0323 has the lower combining class, so it moves ahead of U+0302 before
// both compose with the a into U+1EAD. The surrogate literals are split because a hex escape would
// otherwise take the following b as another digit.
const NfcCase kNfcCases[] = {
    {"already composed", u"abc \u00E9", u"abc \u00E9"},
    {"e and combining acute", u"e\u0301t\u00E9", u"\u00E9t\u00E9"},
    {"marks reordered then composed", u"a\u0302\u0323", u"\u1EAD"},
    {"singleton angstrom sign", u"\u212B", u"\u00C5"},
    {"hangul jamo", u"\u1100\u1161", u"\uAC00"},
    {"excluded composition grows", u"\u0958", u"\u0915\u093C"},
    {"hebrew presentation form grows to three", u"\uFB2C", u"\u05E9\u05BC\u05C1"},
    {"supplementary letter kept", u"x\U0001D400", u"x\U0001D400"},
    {"lone surrogate kept",
     u"a\xD800"
     u"b",
     u"a\xD800"
     u"b"},
};

TEST(NormalizeString, GivesNfcWithExplicitLengthAndZeroTerminated) {
  for (const NfcCase& c : kNfcCases) {
    SCOPED_TRACE(c.name);
    std::vector<char16_t> out(32, kSentinel);
    // Counts units, not characters: x with the supplementary letter is 3.
    const auto length = static_cast<int32_t>(c.text.size());
    ASSERT_EQ(BDT_NormalizeString(nullptr, c.text.c_str(), length, out.data(), 32),
              static_cast<int32_t>(c.nfc.size()));
    EXPECT_EQ(std::u16string(out.data(), c.nfc.size()), c.nfc);
    EXPECT_EQ(out[c.nfc.size()], 0) << "a terminator when there is room";
    std::vector<char16_t> out2(32, kSentinel);
    ASSERT_EQ(BDT_NormalizeString(nullptr, c.text.c_str(), -1, out2.data(), 32),
              static_cast<int32_t>(c.nfc.size()));
    EXPECT_EQ(std::u16string(out2.data(), c.nfc.size()), c.nfc);
  }
}

TEST(NormalizeString, ExplicitLengthStopsBeforeTheZero) {
  const std::u16string text = u"e\u0301xyz";
  char16_t out[8];
  // Two units cover the e and its accent, which compose to one; xyz must not be read.
  ASSERT_EQ(BDT_NormalizeString(nullptr, text.c_str(), 2, out, 8), 1);
  EXPECT_EQ(out[0], u'\u00E9');
}

// The caller's pattern: a buffer of the text's length plus one, and when
// the answer says that is too small, a second call with the answer.
TEST(NormalizeString, TooSmallAnswersTheFullLengthAndWritesOnlyItsCapacity) {
  struct Row {
    const char* name;
    std::u16string text;
    int32_t capacity;
    std::u16string nfc;
  };
  const Row rows[] = {
      {"grows by one, room for text but no zero", u"\u0958", 2, u"\u0915\u093C"},
      {"grows by two, one unit of room", u"\uFB2C", 1, u"\u05E9\u05BC\u05C1"},
      {"no room at all", u"abc", 0, u"abc"},
      {"shrinks, room for part", u"e\u0301e\u0301e\u0301", 2, u"\u00E9\u00E9\u00E9"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Four spare units past the capacity show an overrun, and keep the pointer non-null when the
    // capacity is 0.
    std::vector<char16_t> out(static_cast<std::size_t>(r.capacity) + 4, kSentinel);
    const int32_t n = BDT_NormalizeString(nullptr, r.text.c_str(), -1, out.data(), r.capacity);
    ASSERT_EQ(n, static_cast<int32_t>(r.nfc.size()));
    // U+FB2C with capacity 1 answers 3, but only the first unit is there to compare.
    const auto written = static_cast<std::size_t>(std::min(n, r.capacity));
    EXPECT_EQ(std::u16string(out.data(), written), r.nfc.substr(0, written));
    for (std::size_t i = static_cast<std::size_t>(r.capacity); i < out.size(); ++i) {
      EXPECT_EQ(out[i], kSentinel) << "written past the capacity at " << i;
    }
    // Exactly n units, so the second call must succeed with no room for a terminator.
    std::vector<char16_t> full(static_cast<std::size_t>(n), kSentinel);
    ASSERT_EQ(BDT_NormalizeString(nullptr, r.text.c_str(), -1, full.data(), n), n);
    EXPECT_EQ(std::u16string(full.data(), full.size()), r.nfc);
  }
}

TEST(NormalizeString, NullOutputWithoutCapacityMeasures) {
  EXPECT_EQ(BDT_NormalizeString(nullptr, u"\uFB2C", -1, nullptr, 0), 3);
}

TEST(NormalizeString, EmptyTextIsEmpty) {
  char16_t out[2] = {kSentinel, kSentinel};
  EXPECT_EQ(BDT_NormalizeString(nullptr, u"", -1, out, 2), 0);
  EXPECT_EQ(out[0], 0);
}

TEST(NormalizeString, InPlaceGivesTheSameAsApart) {
  char16_t buffer[8] = u"e\u0301a\u0302";
  // Source and destination are one array: four units before the zero become two.
  ASSERT_EQ(BDT_NormalizeString(nullptr, buffer, -1, buffer, 8), 2);
  EXPECT_EQ(std::u16string(buffer, 2), u"\u00E9\u00E2");
}

TEST(NormalizeString, RefusesBadArguments) {
  char16_t out[4];
  struct Row {
    const char* name;
    const char16_t* text;
    int32_t length;
    char16_t* out;
    int32_t capacity;
  };
  // One bad argument a row; length -1 itself is valid, and null output is refused here because the
  // capacity is not 0.
  const Row rows[] = {
      {"null text", nullptr, -1, out, 4},
      {"length below -1", u"abc", -2, out, 4},
      {"negative capacity", u"abc", -1, out, -1},
      {"null output with capacity", u"abc", -1, nullptr, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(BDT_NormalizeString(nullptr, r.text, r.length, r.out, r.capacity), -1);
  }
}

}  // namespace
