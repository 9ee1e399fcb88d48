/*
 * Turns a page list as typed into sorted page numbers, in two steps. ParsePageRanges checks the
 * syntax without knowing the document, leaving an open end as 0; ResolvePages later fills in that
 * end, checks the bounds and expands the ranges. Page numbers count from 1 in the first step and
 * from 0 in the final result. Both steps report mistakes by throwing Error.
 */
#include "viewer/common/page_ranges.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Zero is refused because a last page of 0 already means "to the end". "7a" fails since the digits
// must fill the item, and 4294967296 fails as it does not fit in 32 bits.
std::optional<uint32_t> ParsePage(std::string_view s) {
  s = Trim(s);
  if (s.empty() || s.front() == '+') return std::nullopt;
  uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size() || value == 0) return std::nullopt;
  return value;
}

// Being noreturn, it lets the callers dereference their optionals right after the check. The whole
// list is quoted only when it holds more than the faulty item.
[[noreturn]] void Bad(std::string_view text, std::string_view item) {
  constexpr std::string_view kHow =
      "write pages from 1 as N, N-M, N- or -M, separated by commas, such as 1-3,7,10-";
  if (item == Trim(text)) {
    throw Error(fmt::format("'{}' is not a page or a range: {}", text, kHow));
  }
  throw Error(
      fmt::format("'{}' in the page list '{}' is not a page or a range: {}", item, text, kHow));
}

}  // namespace

std::vector<PageRange> ParsePageRanges(std::string_view text) {
  std::vector<PageRange> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item =
        Trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    // Only the first dash splits, so in "1-2-3" the right side is "2-3", which ParsePage refuses.
    const std::size_t dash = item.find('-');
    PageRange range;
    if (dash == std::string_view::npos) {
      const auto page = ParsePage(item);
      if (!page) Bad(text, item);
      range = {*page, *page};
    } else {
      const std::string_view left = Trim(item.substr(0, dash));
      const std::string_view right = Trim(item.substr(dash + 1));
      if (left.empty() && right.empty()) Bad(text, item);
      // A missing side takes its default: "-5" gives {1, 5} and "10-" gives {10, 0}. A lone "-"
      // was refused above.
      std::optional<uint32_t> first = left.empty() ? 1u : ParsePage(left);
      std::optional<uint32_t> last = right.empty() ? 0u : ParsePage(right);
      if (!first || !last) Bad(text, item);
      if (*last != 0 && *last < *first) {
        throw Error(
            fmt::format("the range '{}' runs backwards: write the lower page first, as {}-{}", item,
                        *last, *first));
      }
      range = {*first, *last};
    }
    out.push_back(range);
    // Tested after the item is parsed, so the empty item after a trailing comma, as in "1,", is
    // still seen and refused.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::vector<uint32_t> ResolvePages(const std::vector<PageRange>& ranges, uint32_t page_count) {
  std::vector<uint32_t> pages;
  for (const PageRange& r : ranges) {
    const uint32_t last = r.last == 0 ? page_count : r.last;
    // The first page counts too: "10-" in a document of 5 pages has last = 5, and only r.first
    // shows that it lies outside.
    const uint32_t beyond = std::max(r.first, last);
    if (beyond > page_count) {
      throw Error(
          fmt::format("page {} is outside the document: it has {} page{}; see them with "
                      "'kxview info'",
                      beyond, page_count, page_count == 1 ? "" : "s"));
    }
    for (uint32_t p = r.first; p <= last; ++p) pages.push_back(p - 1);
  }
  // Ranges may overlap or come in any order: "3,1-3" expands to {2, 0, 1, 2} and ends as {0, 1,
  // 2}. unique drops only neighbours, so the sort must come first.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

}  // namespace kxv::viewer
