#include "viewer/archive/archive_store.h"

#include "viewer/archive/pg_store.h"
#include "viewer/archive/sqlite_store.h"

namespace kxv::viewer {

bool IsPostgresUri(const std::string& db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

std::unique_ptr<ArchiveStore> OpenArchive(const std::string& db, ArchiveAccess access) {
  return IsPostgresUri(db) ? OpenPostgresArchive(db, access) : OpenSqliteArchive(db, access);
}

}  // namespace kxv::viewer
