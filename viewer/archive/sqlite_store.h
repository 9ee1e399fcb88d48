// The archive in SQLite files: a catalogue ARCHIVE (its settings and its
// files) and shards ARCHIVE-shards/N.db, each holding the pages of the
// files given to it under an FTS5 trigram index, so that several writers
// fill them and several readers search them at once. All
// in WAL mode. A write adds a file's pages to its shard first and names
// the file in the catalogue after: a crash leaves the catalogue as it was
// before or after, and pages the catalogue does not name are never read.
// Only one writer at a time: a second one is refused at once.
#pragma once

#include <memory>
#include <string>

#include "viewer/archive/archive_store.h"

namespace kxv::viewer {

std::unique_ptr<ArchiveStore> OpenSqliteArchive(const std::string& path, ArchiveAccess access);

}  // namespace kxv::viewer
