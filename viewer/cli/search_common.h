// What the searches of one file and of many share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/cli/commands.h"
#include "viewer/document/document.h"
#include "viewer/document/file_settings.h"

namespace kxv::viewer {

// The search text of `o` as UTF-16; throws Error when there is none, or
// it is not UTF-8, empty or too long.
std::u16string CheckedSearchText(const SearchOptions& o);

// The page from which the filter's walk begins, `from` or later: no hit
// begins before byte `first_possible`, so the pages wholly before it are
// passed over. A page's units begin at or after its record's position and
// before the next page's. One page more is walked than that needs.
uint32_t WalkStart(const Document& document, uint32_t from, uint32_t first_possible);

// A file to search, on `pages` alone (from 0, ascending) when given.
// With `reading`, the file is opened as it was read before (how
// SettingsForFile decided under the same settings), without a look at its
// bytes.
struct SearchTarget {
  std::string name;
  std::optional<std::vector<uint32_t>> pages;
  std::optional<FileReading> reading;
};

// The line forms of the search (file:page:line:text, -c, -l, --json) over
// `targets`, each named before its lines when `named`; the exit status as
// grep's.
int SearchTargets(const SearchOptions& o, const LayoutSettings& settings,
                  const std::vector<SearchTarget>& targets, bool named);

}  // namespace kxv::viewer
