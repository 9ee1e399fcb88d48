#include "viewer/archive/archive_targets.h"

#include <fnmatch.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "viewer/archive/archive_layout.h"
#include "viewer/archive/archive_store.h"
#include "viewer/archive/file_indexer.h"
#include "viewer/archive/unit_keys.h"
#include "viewer/common/error.h"
#include "viewer/document/bdt_context.h"

namespace kxv::viewer {

namespace {

bool Wanted(const StoredFile& f, const ArchiveFilter& filter) {
  if (filter.since_ns && f.facts.mtime_ns < *filter.since_ns) return false;
  if (filter.until_ns && f.facts.mtime_ns >= *filter.until_ns) return false;
  return filter.path_glob.empty() ||
         fnmatch(filter.path_glob.c_str(), f.facts.path.c_str(), 0) == 0;
}

// Whether the file is still as the archive saw it.
bool Unchanged(const StoredFile& f) {
  try {
    return SameWithoutReading(f.facts, StatFacts(f.facts.path));
  } catch (const Error&) {
    return true;  // gone: the search says so, as for any file it cannot open
  }
}

// Unchanged for each file, looked at on several threads: the time of a
// search of a large archive is mostly that of asking after every file.
std::vector<char> AllUnchanged(const std::vector<StoredFile>& files) {
  std::vector<char> unchanged(files.size(), 0);
  constexpr std::size_t kPerThread = 512;
  const std::size_t threads =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()),
                            (files.size() + kPerThread - 1) / kPerThread);
  std::vector<std::thread> pool;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t start = next.fetch_add(kPerThread); start < files.size();
         start = next.fetch_add(kPerThread)) {
      for (std::size_t i = start; i < std::min(files.size(), start + kPerThread); ++i) {
        unchanged[i] = Unchanged(files[i]) ? 1 : 0;
      }
    }
  };
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return unchanged;
}

}  // namespace

ArchivePlan PlanArchiveSearch(const ArchiveFilter& filter, const LayoutSettings& asked,
                              const std::u16string& text) {
  std::unique_ptr<ArchiveStore> store = OpenArchive(filter.db, ArchiveAccess::kRead);
  ArchivePlan plan;
  const std::optional<std::string> layout = store->Setting("layout");
  plan.settings = layout ? WithArchiveLayout(asked, *layout) : asked;
  // The index holds the keys of the units as drawn, and the search
  // compares the text as the filter normalises it.
  std::u16string normalized;
  {
    const ScopedContext context(ContextSettingsFor(1252, plan.settings));
    normalized = NormalizedText(context.get(), text);
  }
  const bool narrowed = IndexCanNarrow(normalized);
  std::vector<StoredFile> files;
  for (StoredFile& f : store->Files()) {
    if (Wanted(f, filter)) files.push_back(std::move(f));
  }
  std::vector<CandidatePage> found;
  if (narrowed && !files.empty()) {
    // The keys the archive was indexed by, when it keeps them.
    const std::optional<std::string> kept = store->Setting("unit_keys");
    const std::optional<UnitKeys> own = kept ? UnitKeys::FromText(*kept) : std::nullopt;
    const UnitKeys& keys = own ? *own : UnitKeys::Get();
    found = store->Candidates({keys.KeysUtf8(normalized), KeyTrigrams(keys, normalized)});
  }
  std::map<int64_t, std::vector<uint32_t>> candidates;
  for (const CandidatePage& c : found) candidates[c.file].push_back(c.page);
  const std::vector<char> unchanged =
      narrowed ? AllUnchanged(files) : std::vector<char>(files.size(), 1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const StoredFile& f = files[i];
    ArchiveTarget target{f.facts.path, std::nullopt, false, std::nullopt};
    if (narrowed) {
      if (unchanged[i] != 0) {
        const auto it = candidates.find(f.id);
        target.pages = it == candidates.end() ? std::vector<uint32_t>{} : it->second;
        target.reading = f.reading;
      } else {
        target.changed = true;
      }
    }
    plan.targets.push_back(std::move(target));
  }
  return plan;
}

std::vector<std::string> ArchivePaths(const std::string& db) {
  std::vector<std::string> paths;
  for (const StoredFile& f : OpenArchive(db, ArchiveAccess::kRead)->Files()) {
    paths.push_back(f.facts.path);
  }
  return paths;
}

}  // namespace kxv::viewer
