// How well decoded text reads as text: the measure by which the code
// pages that the charset detector does not know are told apart. Each
// character above ASCII scores by what stands beside it: letters inside
// words and in a sound case pattern, box-drawing and block characters in
// runs score; C1 controls, U+FFFD, signs inside words, capitals inside
// small words, scripts mixed in a word and a letter three times over cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kxv::viewer {

// Letters of Latin, Greek and Cyrillic (ASCII ones too).
bool IsLetter(char16_t u);
// Capitals of those alphabets, near enough for telling a word that a
// wrong code page has put a capital into.
bool IsCapital(char16_t u);
bool IsSmall(char16_t u);
// Accented Latin, Greek and Cyrillic letters, and the marks that stand
// inside words: what may join ASCII letters in a word.
bool MayStandInAWord(char16_t u);

struct TextScore {
  int64_t points = 0;  // the sum over the characters above ASCII
  std::size_t non_ascii = 0;
  std::size_t undecodable = 0;  // U+FFFD and C1 controls
};

// The score of `units`; add those of several pieces with +=.
TextScore ScoreText(std::u16string_view units);
TextScore& operator+=(TextScore& a, const TextScore& b);

// The points of `a` and of `b`, added to `*a_points` and `*b_points`,
// of the characters where two readings of the same bytes differ.
void ScoreDifferences(std::u16string_view a, std::u16string_view b, int64_t* a_points,
                      int64_t* b_points);

// Whether a score reads as text: on average one and a half points or more
// a character, and hardly anything undecodable.
bool ReadsAsText(const TextScore& score);

}  // namespace kxv::viewer
