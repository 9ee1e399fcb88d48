/*
 * Picks the store by the form of the archive's name, and puts *** for what stands between the user
 * name and the @ of a PostgreSQL URI.
 */
#include "viewer/archive/archive_store.h"

#include "viewer/archive/pg_store.h"
#include "viewer/archive/sqlite_store.h"

namespace kxv::viewer {

std::string ShownArchive(const std::string& db) {
  if (!IsPostgresUri(db)) return db;
  const std::size_t scheme = db.find("://");
  const std::size_t at = db.find('@', scheme + 3);
  if (at == std::string::npos) return db;
  const std::size_t colon = db.find(':', scheme + 3);
  // A colon after the @ opens the port.
  if (colon == std::string::npos || colon > at) return db;
  return db.substr(0, colon) + ":***" + db.substr(at);
}

std::unique_ptr<ArchiveStore> OpenArchive(const std::string& db, ArchiveAccess access) {
  return IsPostgresUri(db) ? OpenPostgresArchive(db, access) : OpenSqliteArchive(db, access);
}

}  // namespace kxv::viewer
