// Page selections as users write them: "1-3,7,10-", pages from 1.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kxv::viewer {

struct PageRange {
  uint32_t first = 1;  // from 1
  uint32_t last = 0;   // from 1, included; 0: to the last page
};

// Parses a comma-separated list of N, N-M, N- and -M. Throws Error for an
// empty list or item, page 0, a range that runs backwards, or junk.
std::vector<PageRange> ParsePageRanges(std::string_view text);

// The selected pages of a document of `page_count` pages, counted from 0,
// ascending and each once. Throws Error when a range names a page past the
// end, saying how many pages there are.
std::vector<uint32_t> ResolvePages(const std::vector<PageRange>& ranges, uint32_t page_count);

}  // namespace kxv::viewer
