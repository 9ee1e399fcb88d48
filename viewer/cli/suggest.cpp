/*
 * Compares words by a table of edit distances and picks the closest candidate within a limit.
 */
#include "viewer/cli/suggest.h"

#include <algorithm>

namespace kxv::viewer {

std::size_t EditDistance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // d[i][j] is the number of edits from the first i bytes of `a` to the first j of `b`.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbours swapped cost 1 instead of 2: "serach" is 1 from "search".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

std::optional<std::string> Nearest(const std::string& word,
                                   const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  std::size_t best_distance = 3;
  for (const std::string& c : candidates) {
    const std::size_t distance = EditDistance(word, c);
    // A word of 4 allows 1 edit, since 2 * 2 is not below 4; a word of 5 allows 2.
    if (distance < best_distance && 2 * distance < word.size()) {
      best = c;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace kxv::viewer
