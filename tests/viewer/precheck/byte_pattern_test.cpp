/*
 * Checks the search for a sequence of byte sets, one set per position, in memory and in files read
 * block by block. A pattern with one byte at each position becomes a literal and others are
 * searched as classes, yet both must report the first position where all the sets fit. FindNaively
 * gives the expected answer for random patterns and data, while the file tests put a single
 * occurrence at chosen places around multiples of 1 MiB.
 */
#include "viewer/precheck/byte_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "viewer/document/file_io.h"
#include "viewer/precheck/search_precheck.h"

namespace kxv::viewer {
namespace {

ByteSet Of(const std::string& bytes) {
  ByteSet s;
  // A plain char may be signed, and a byte such as 0xE9 would then become a huge index; the cast
  // keeps it in 0 to 255.
  for (char c : bytes) s.set(static_cast<uint8_t>(c));
  return s;
}

bool Occurs(const BytePattern& p, const std::string& data) {
  return p.OccursIn(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

std::size_t FindIn(const BytePattern& p, const std::string& data) {
  return p.Find(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// Every start tried, position by position: the first start that admits
// the pattern, or BytePattern::kNone.
std::size_t FindNaively(const std::vector<ByteSet>& sets, const std::string& data) {
  // The sum is compared, since data.size() - sets.size() would wrap around when the data is
  // shorter: with 2 bytes and 3 sets, 3 <= 2 is false, so no start is tried and the result is
  // kNone.
  for (std::size_t start = 0; start + sets.size() <= data.size(); ++start) {
    std::size_t i = 0;
    while (i < sets.size() && sets[i][static_cast<uint8_t>(data[start + i])]) ++i;
    if (i == sets.size()) return start;
  }
  return BytePattern::kNone;
}

TEST(BytePattern, FindsClassesWhereverTheyStand) {
  const std::vector<ByteSet> aab = {Of("aA"), Of("aA"), Of("b")};
  const struct {
    const char* name;
    std::vector<ByteSet> sets;
    std::string data;
    bool occurs;
  } cases[] = {
      {"at the start", aab, "Aab....", true},
      {"at the end", aab, "....aAb", true},
      {"the whole data", aab, "aab", true},
      {"after a longer prefix run", aab, "aaaaab", true},
      {"cut by the end", aab, "....aA", false},
      {"shorter than the pattern", aab, "ab", false},
      {"one position", {Of("xy")}, "abcy", true},
      {"one position, absent", {Of("xy")}, "abcz", false},
      {"prefix seen inside the window", {Of("ab"), Of("c"), Of("ab"), Of("c")}, "acbacbc", true},
      {"64 positions", std::vector<ByteSet>(64, Of("ab")), std::string(64, 'b'), true},
      {"64 positions, one short", std::vector<ByteSet>(64, Of("ab")),
       std::string(63, 'b') + "c" + std::string(63, 'a'), false},
  };
  // The row "prefix seen inside the window" needs a correct restart: in acbacbc the start 0 fits
  // a, c, b and fails at the second a, while the match begins at that same a, at 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BytePattern p = BytePattern::Classes(c.sets);
    EXPECT_FALSE(p.literal());
    EXPECT_EQ(Occurs(p, c.data), c.occurs);
  }
}

TEST(BytePattern, SingleBytesAreALiteralOfAnyLength) {
  const std::vector<ByteSet> long_sets(100, Of("z"));
  const BytePattern p = BytePattern::Classes(long_sets);
  EXPECT_TRUE(p.literal());
  EXPECT_EQ(p.size(), 100u);
  EXPECT_TRUE(Occurs(p, "a" + std::string(100, 'z')));
  EXPECT_FALSE(Occurs(p, "a" + std::string(99, 'z') + "a"));
  // The limit of 64 positions holds for classes only, so 65 sets of two bytes throw where 100
  // single bytes passed above. An empty set would admit no byte, and it is refused as well.
  EXPECT_THROW(BytePattern::Classes(std::vector<ByteSet>(65, Of("ab"))), std::invalid_argument);
  EXPECT_THROW(BytePattern::Classes({Of("a"), ByteSet{}}), std::invalid_argument);
  EXPECT_THROW(BytePattern::Literal(""), std::invalid_argument);
}

TEST(BytePattern, AgreesWithTryingEveryStart) {
  // Few distinct bytes, so that partial and whole occurrences are common.
  // Positions of few bytes are searched through anchors, those of many
  // through the masks, single bytes as a literal.
  const struct {
    const char* name;
    int alphabet;   // the bytes 'a' on
    int min_bytes;  // that each position admits at least
    int max_bytes;  // and at most
    std::size_t max_length;
  } kinds[] = {
      {"few bytes a position", 5, 1, 4, 64},
      {"many bytes a position", 8, 5, 7, 64},
      {"one byte a position", 3, 1, 1, 12},
  };
  std::mt19937 rng(20261222);
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    int found = 0;
    const int rounds = 2000;
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(round);
      std::vector<ByteSet> sets(1 + rng() % k.max_length);
      for (ByteSet& s : sets) {
        // The number of bytes lies in min_bytes to max_bytes, for example 5 plus 0 to 2. The
        // alphabet must have at least max_bytes letters, or the filling loop below would never
        // end.
        const int want = k.min_bytes + static_cast<int>(rng() % (k.max_bytes - k.min_bytes + 1));
        while (static_cast<int>(s.count()) < want) s.set('a' + rng() % k.alphabet);
      }
      // All the positions may have drawn one byte each, which would fail the check of literal()
      // below.
      if (k.max_bytes > 1) sets[0].set('a').set('b');  // never a literal
      // Lengths from 0 to 299 include data shorter than the pattern.
      std::string data(rng() % 300, 'a');
      for (char& c : data) c = static_cast<char>('a' + static_cast<int>(rng() % k.alphabet));
      const std::size_t expected = FindNaively(sets, data);
      found += expected != BytePattern::kNone ? 1 : 0;
      const BytePattern p = BytePattern::Classes(sets);
      EXPECT_EQ(p.literal(), k.max_bytes == 1);
      EXPECT_EQ(FindIn(p, data), expected);
      EXPECT_EQ(Occurs(p, data), expected != BytePattern::kNone);
    }
    // Both answers were put to the test.
    EXPECT_GT(found, rounds / 10);
    EXPECT_LT(found, rounds - rounds / 10);
  }
}

TEST(PatternInFile, SeesOccurrencesAcrossTheReadBlocks) {
  const kxv::test::TempDir dir;
  const std::size_t block = 1u << 20;
  const BytePattern literal = BytePattern::Literal("needle");
  const BytePattern classes =
      BytePattern::Classes({Of("nN"), Of("eE"), Of("eE"), Of("dD"), Of("lL"), Of("eE")});
  const struct {
    const char* name;
    std::size_t at;  // where "needle" stands in a file of dots
    std::size_t size;
  } cases[] = {
      {"in the first block", 100, 2 * block},
      {"across the first border", block - 3, 2 * block},
      {"ending at the border", block - 6, 2 * block},
      {"starting at the border", block, 2 * block},
      {"across the second border", 2 * block - 1, 3 * block},
      {"at the file's end", 3 * block - 6, 3 * block},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes(c.size, '.');
    bytes.replace(c.at, 6, "needle");
    kxv::test::WriteFile(dir / "f", bytes);
    InputFile file(dir / "f");
    uint64_t heard = 0;
    EXPECT_TRUE(PatternInFile(file, literal, [&](uint32_t n) { heard += n; }));
    // The search may stop at the match, so the callback need only have heard of the bytes up to
    // its end; without a match, below, it must hear of the whole file.
    EXPECT_GE(heard, c.at + 6);
    EXPECT_TRUE(PatternInFile(file, classes));
    // The first occurrence is told by its position, from any start before
    // it; from a start after it there is none.
    EXPECT_EQ(FirstOccurrence(file, literal, 0), c.at);
    EXPECT_EQ(FirstOccurrence(file, classes, static_cast<uint32_t>(c.at)), c.at);
    EXPECT_EQ(FirstOccurrence(file, literal, static_cast<uint32_t>(c.at / 2)), c.at);
    EXPECT_FALSE(FirstOccurrence(file, literal, static_cast<uint32_t>(c.at + 1)).has_value());
    // One letter is changed and the length kept, so a near match stands at the same border.
    bytes.replace(c.at, 6, "needl.");
    kxv::test::WriteFile(dir / "f", bytes);
    InputFile without(dir / "f");
    heard = 0;
    EXPECT_FALSE(PatternInFile(without, literal, [&](uint32_t n) { heard += n; }));
    EXPECT_EQ(heard, c.size);
    EXPECT_FALSE(PatternInFile(without, classes));
  }
}

}  // namespace
}  // namespace kxv::viewer
