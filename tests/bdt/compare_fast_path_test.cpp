// The comparison's answer at the entry point, where an exact comparison
// that fails at the first unit is answered without the table path, against
// the comparison itself: the same answer, sign included, for every flag
// combination and every place of the first difference.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "bdt/text/text_services.h"
#include "host/kxvbdt.h"

namespace kxv::bdt {
namespace {

TEST(CompareFastPath, AnswersAsTheComparisonDoes) {
  std::mt19937 rng(77);
  // Units around the ASCII letters, Latin-1 letters with accents, and high
  // units, so that the first unit is above and below the other's.
  const char16_t alphabet[] = {u'a',      u'A',      u'b',      u'z',      u'\u00E9',
                               u'\u00C9', u'\u0416', u'\u65E5', u'\uFFFD', u'\n'};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
  std::uniform_int_distribution<int> len(0, 4);
  for (int round = 0; round < 4000; ++round) {
    std::u16string p, t;
    const int n = len(rng);
    for (int i = 0; i < n; ++i) p.push_back(alphabet[pick(rng)]);
    // Mostly the same length; now and then another, which never matches.
    const int m = round % 9 == 0 ? len(rng) : n;
    for (int i = 0; i < m; ++i) t.push_back(alphabet[pick(rng)]);
    for (uint32_t flags = 0; flags < 4; ++flags) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " flags " << flags);
      const int32_t expected = CompareUnits(p.data(), n, t.data(), m, flags);
      EXPECT_EQ(BDT_CompareStrings(nullptr, p.data(), n, t.data(), m, flags), expected);
    }
  }
}

TEST(CompareFastPath, FirstUnitMismatchGivesItsSign) {
  struct Case {
    const char* name;
    std::u16string pattern, text;
    uint32_t flags;
    int32_t sign;  // of the answer; 0 for equal
  };
  const Case cases[] = {
      {"below", u"ab", u"bb", 0, -1},
      {"above", u"bb", u"ab", 0, 1},
      {"high unit above", u"\u65E5x", u"ax", 0, 1},
      {"equal", u"ab", u"ab", 0, 0},
      {"case differs, exact", u"Ab", u"ab", 0, -1},
      {"case differs, case blind", u"Ab", u"ab", kCompareIgnoreCase, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<int32_t>(c.pattern.size());
    const int32_t r = BDT_CompareStrings(nullptr, c.pattern.data(), n, c.text.data(), n, c.flags);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
}

}  // namespace
}  // namespace kxv::bdt
