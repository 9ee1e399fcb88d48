// kxview search --db ARCHIVE TEXT: the index of the archive names the
// pages that may hold a hit, and the filter's own search on each of those
// pages finds the hits, so that they are those a search over the files
// finds (viewer/archive/archive_targets.h).
#include <fmt/format.h>

#include <cstdio>
#include <vector>

#include "viewer/archive/archive_targets.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/search_common.h"
#include "viewer/common/shown_text.h"

namespace kxv::viewer {

int RunArchiveSearch(const SearchOptions& o, const ArchiveFilter& filter,
                     const LayoutSettings& asked) {
  const ArchivePlan plan = PlanArchiveSearch(filter, asked, CheckedSearchText(o));
  std::vector<SearchTarget> targets;
  for (const ArchiveTarget& t : plan.targets) {
    if (t.changed && !asked.quiet) {
      std::fprintf(stderr, "%s\n",
                   fmt::format("kxview: '{}' changed since it was indexed: searched whole; "
                               "bring the archive up to date with 'kxview index'",
                               ShownText(t.path))
                       .c_str());
    }
    targets.push_back({t.path, t.pages, t.reading});
  }
  return SearchTargets(o, plan.settings, targets, true);
}

}  // namespace kxv::viewer
