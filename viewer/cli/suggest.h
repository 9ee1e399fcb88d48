// "Did you mean": the known word nearest to a mistyped one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kxv::viewer {

// Edits that turn `a` into `b`: characters put in, taken out, changed, or
// two neighbours swapped.
std::size_t EditDistance(const std::string& a, const std::string& b);

// The candidate nearest to `word`, if it is near enough to be what was
// meant: at most 2 edits, and fewer than half of `word`'s length. Of
// equally near ones, the first.
std::optional<std::string> Nearest(const std::string& word,
                                   const std::vector<std::string>& candidates);

}  // namespace kxv::viewer
