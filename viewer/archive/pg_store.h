// The archive in a PostgreSQL database, for many users and machines: the
// pages' keys under a pg_trgm index, one transaction per Write. Writers
// on many machines (the shards of one index job) may write at once.
#pragma once

#include <memory>
#include <string>

#include "viewer/archive/archive_store.h"

namespace kxv::viewer {

std::unique_ptr<ArchiveStore> OpenPostgresArchive(const std::string& uri, ArchiveAccess access);

}  // namespace kxv::viewer
