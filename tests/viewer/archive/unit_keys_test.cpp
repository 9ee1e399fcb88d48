// The archive's keys: units that any of the filter's comparisons takes as
// equal share a key, others do not; the texts the index can narrow.
#include "viewer/archive/unit_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "host/kxvbdt.h"
#include "viewer/document/bdt_context.h"

namespace kxv::viewer {
namespace {

TEST(UnitKeys, UnitsAnyComparisonTakesAsEqualShareAKey) {
  const UnitKeys& keys = UnitKeys::Get();
  const struct {
    const char* name;
    char16_t a;
    char16_t b;
    bool same;
  } cases[] = {
      {"a letter and its capital", u'a', u'A', true},
      {"a letter and its accented form", u'e', u'\u00e9', true},
      {"an accented capital and the plain small letter", u'\u00c9', u'e', true},
      {"a dotted capital I and i", u'\u0130', u'i', true},
      {"Greek sigma and final sigma", u'\u03c3', u'\u03c2', true},
      {"two letters", u'a', u'b', false},
      {"a digit and a letter", u'1', u'l', false},
      {"the underscore and a letter", u'_', u'x', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys[c.a] == keys[c.b], c.same);
  }
  // Every pair the comparisons find equal, among the first 0x800 units.
  const ScopedContext context(ContextSettingsFor(1252, LayoutSettings{}));
  // Both loops stop at 0x800, since every pair is compared three times: 2048 * 2048 * 3 is already
  // some 12.6 million calls.
  for (char16_t a = 0; a < 0x800; ++a) {
    for (char16_t b = 0; b < 0x800; ++b) {
      // 1, 2 and 3 are the two low flag bits, each alone and then both together.
      for (uint32_t flags = 1; flags <= 3; ++flags) {
        if (BDT_CompareStrings(context.get(), &a, 1, &b, 1, flags) == 0) {
          // This checks one direction only: units that compare equal must share a key. Keys that
          // merge too much are caught by the false rows of the table above.
          ASSERT_EQ(keys[a], keys[b]) << int(a) << " " << int(b) << " flags " << flags;
        }
      }
    }
  }
}

TEST(UnitKeys, TheKeysAsTextAreTheKeys) {
  const UnitKeys& keys = UnitKeys::Get();
  const std::optional<UnitKeys> back = UnitKeys::FromText(keys.Text());
  ASSERT_TRUE(back);
  // The counter is wider than char16_t, which would wrap to 0 before reaching 0x10000 and never
  // end the loop.
  for (uint32_t u = 0; u < 0x10000; ++u) {
    ASSERT_EQ((*back)[static_cast<char16_t>(u)], keys[static_cast<char16_t>(u)]);
  }
  EXPECT_FALSE(UnitKeys::FromText("0041"));
  std::string bad = keys.Text();
  // The length stays right here, so only the character 'g' can make FromText refuse the text.
  bad[7] = 'g';
  EXPECT_FALSE(UnitKeys::FromText(bad));
}

TEST(UnitKeys, TheIndexNarrowsTextsWithATrigram) {
  const struct {
    const char* name;
    std::u16string text;
    bool narrows;
    std::size_t trigrams;
  } cases[] = {
      {"one character", u"a", false, 0},
      {"two characters", u"ab", false, 0},
      {"three characters", u"abc", true, 1},
      {"a repeated trigram counts once", u"abcabc", true, 3},
      {"case does not make another trigram", u"ABCabc", true, 3},
      {"an underscore stands for any unit", u"a_b", false, 0},
      {"an underscore leaves the trigrams beside it", u"a_bcd", true, 1},
      {"a control character", u"ab\tcd", false, 3},
      {"a backspace", u"a\bbcd", false, 3},
      {"characters of two units", u"\U0001D49C\U0001D49D\U0001D49E", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Having trigrams is not enough: "ab\tcd" yields three, yet its control character keeps the
    // index from narrowing the search.
    EXPECT_EQ(IndexCanNarrow(c.text), c.narrows);
    // Distinct trigrams of keys are counted: "abcabc" gives abc, bca, cab and abc again, so 3. In
    // "a_bcd" only bcd is free of the underscore. Windows run over characters, not UTF-16 units,
    // so three surrogate pairs make one trigram.
    EXPECT_EQ(KeyTrigrams(c.text).size(), c.trigrams);
  }
}

}  // namespace
}  // namespace kxv::viewer
