/*
 * Checks the edit distance between two words, and the choice of the nearest known word, through
 * tables of cases. A swap of two neighbouring letters counts as one edit, so "ifno" is one away
 * from "info". When no word is near enough, the answer is nullopt.
 */
#include "viewer/cli/suggest.h"

#include <gtest/gtest.h>

namespace kxv::viewer {
namespace {

TEST(EditDistance, CountsEachKindOfEdit) {
  const struct {
    const char* name;
    const char* a;
    const char* b;
    std::size_t distance;
  } cases[] = {
      {"same", "render", "render", 0},
      {"one taken out", "rendr", "render", 1},
      {"one put in", "renderr", "render", 1},
      {"one changed", "sesrch", "search", 1},
      {"neighbours swapped", "--fromat", "--format", 1},
      {"two swaps", "--fromta", "--format", 2},
      {"from nothing", "", "info", 4},
      {"nothing alike", "abc", "xyz", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance);
    // The distance must be the same both ways round, so a letter put in costs as much as one taken
    // out.
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance);
  }
}

TEST(Nearest, SuggestsOnlyWhatIsNearEnough) {
  const std::vector<std::string> commands{"render", "info", "search", "config"};
  const struct {
    const char* name;
    const char* word;
    std::optional<std::string> meant;
  } cases[] = {
      {"a letter missing", "rendr", "render"}, {"swapped", "ifno", "info"},
      {"too far", "print", std::nullopt},      {"too short to guess", "x", std::nullopt},
      {"exact", "search", "search"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Nearest(c.word, commands), c.meant);
  }
}

}  // namespace
}  // namespace kxv::viewer
