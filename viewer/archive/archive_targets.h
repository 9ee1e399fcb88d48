// Which files of an archive a search reads, and which of their pages:
// those the index names for a text it can narrow, every page for one it
// cannot, and every page of a file that changed since it was indexed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/document/file_settings.h"
#include "viewer/document/settings.h"

namespace kxv::viewer {

// What narrows a search over an archive.
struct ArchiveFilter {
  std::string db;
  std::optional<int64_t> since_ns;  // file times at or after
  std::optional<int64_t> until_ns;  // file times before
  std::string path_glob;            // empty: every file; * also crosses /
};

struct ArchiveTarget {
  std::string path;
  // The pages (from 0, ascending) that may hold a hit; none: every page.
  std::optional<std::vector<uint32_t>> pages;
  bool changed = false;  // since it was indexed: every page is read
  // How an unchanged file was read when it was indexed, so that it is
  // opened again alike without a look at its bytes; nothing when the
  // archive does not keep it or the file changed.
  std::optional<FileReading> reading;
};

struct ArchivePlan {
  LayoutSettings settings;             // `asked` with the archive's layout
  std::vector<ArchiveTarget> targets;  // in path order
};

// The plan of a search for `text` (as the user gave it) in the archive
// `filter.db`. Throws Error as OpenArchive.
ArchivePlan PlanArchiveSearch(const ArchiveFilter& filter, const LayoutSettings& asked,
                              const std::u16string& text);

// The paths of the archive's files, sorted. Throws Error as OpenArchive.
std::vector<std::string> ArchivePaths(const std::string& db);

}  // namespace kxv::viewer
