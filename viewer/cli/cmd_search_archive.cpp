// kxview search --db ARCHIVE TEXT: the index of the archive names the
// pages that may hold a hit, and the filter's own search on each of those
// pages finds the hits, so that they are those a search over the files
// finds. Texts the index cannot narrow (fewer than three characters,
// control characters) are searched for in every file; so is a file that
// changed since it was indexed.
#include <fmt/format.h>
#include <fnmatch.h>

#include <cstdio>
#include <map>
#include <vector>

#include "viewer/archive/archive_layout.h"
#include "viewer/archive/archive_store.h"
#include "viewer/archive/file_indexer.h"
#include "viewer/archive/unit_keys.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/search_common.h"
#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"
#include "viewer/document/bdt_context.h"

namespace kxv::viewer {

namespace {

bool Wanted(const StoredFile& f, const ArchiveFilter& filter) {
  if (filter.since_ns && f.facts.mtime_ns < *filter.since_ns) return false;
  if (filter.until_ns && f.facts.mtime_ns >= *filter.until_ns) return false;
  if (!filter.path_glob.empty() &&
      fnmatch(filter.path_glob.c_str(), f.facts.path.c_str(), 0) != 0) {
    return false;
  }
  return true;
}

// Whether the file is still as the archive saw it.
bool Unchanged(const StoredFile& f) {
  try {
    return SameWithoutReading(f.facts, StatFacts(f.facts.path));
  } catch (const Error&) {
    return true;  // gone: the search says so, as for any file it cannot open
  }
}

}  // namespace

int RunArchiveSearch(const SearchOptions& o, const ArchiveFilter& filter,
                     const LayoutSettings& asked) {
  const std::u16string text = CheckedSearchText(o);
  std::unique_ptr<ArchiveStore> store = OpenArchive(filter.db, ArchiveAccess::kRead);
  const std::optional<std::string> layout = store->Setting("layout");
  const LayoutSettings settings = layout ? WithArchiveLayout(asked, *layout) : asked;

  std::vector<StoredFile> files;
  for (StoredFile& f : store->Files()) {
    if (Wanted(f, filter)) files.push_back(std::move(f));
  }
  std::u16string normalized;
  {
    const ScopedContext context(ContextSettingsFor(1252, settings));
    normalized = NormalizedText(context.get(), text);
  }
  std::map<int64_t, std::vector<uint32_t>> candidates;
  const bool narrowed = IndexCanNarrow(normalized);
  if (narrowed && !files.empty()) {
    const KeyQuery query{UnitKeys::Get().KeysUtf8(normalized), KeyTrigrams(normalized)};
    for (const CandidatePage& c : store->Candidates(query)) candidates[c.file].push_back(c.page);
  }
  store.reset();

  std::vector<SearchTarget> targets;
  for (const StoredFile& f : files) {
    SearchTarget target{f.facts.path, std::nullopt};
    if (narrowed) {
      if (Unchanged(f)) {
        const auto it = candidates.find(f.id);
        target.pages = it == candidates.end() ? std::vector<uint32_t>{} : it->second;
      } else if (!asked.quiet) {
        std::fprintf(stderr, "%s\n",
                     fmt::format("kxview: '{}' changed since it was indexed: searched whole; "
                                 "bring the archive up to date with 'kxview index'",
                                 ShownText(f.facts.path))
                         .c_str());
      }
    }
    targets.push_back(std::move(target));
  }
  return SearchTargets(o, settings, targets, true);
}

}  // namespace kxv::viewer
