/*
 * Wraps SQLite's C calls so that result codes become exceptions and handles are freed by
 * destructors. A connection is opened first, and statements prepared on it keep a reference to it,
 * so it must outlive them. Values are bound, Step moves to a row, and the column readers then look
 * at that row. A statement used again goes through Reset, which Run does itself.
 */
#include "viewer/archive/sqlite_db.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <mutex>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

// SQLite counts the memory it takes under one lock for the whole
// process, which the writers of several shards at once would queue on.
// Told before SQLite starts; once it has, the call is refused and changes
// nothing.
void TurnOffMemoryCount() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

SqliteDb::SqliteDb(const std::string& path, bool write, const std::string& shown) : shown_(shown) {
  TurnOffMemoryCount();
  // A connection is used by one thread at a time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (write ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close. A failed open usually
    // still leaves a handle to free; it is null only when SQLite could not allocate one.
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw Error(fmt::format("could not open the archive '{}': {}", shown_, why));
  }
  // Waits up to 10 seconds for another connection's lock before a call fails as busy.
  sqlite3_busy_timeout(db_, 10000);
  if (write) {
    Exec("PRAGMA journal_mode = WAL");
    // In WAL mode this skips the sync at each commit: a power cut may lose the latest commits but
    // does not corrupt the database.
    Exec("PRAGMA synchronous = NORMAL");
  }
}

SqliteDb::~SqliteDb() { sqlite3_close_v2(db_); }

void SqliteDb::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw Error(fmt::format("could not use the archive '{}': {}", shown_, why));
  }
}

int64_t SqliteDb::LastRowId() const { return sqlite3_last_insert_rowid(db_); }

void SqliteDb::Fail(const char* what) const {
  throw Error(fmt::format("could not {} the archive '{}': {}", what, shown_, sqlite3_errmsg(db_)));
}

Statement::Statement(SqliteDb& db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db.get(), sql, -1, &s_, nullptr) != SQLITE_OK) db.Fail("read");
}

Statement::~Statement() { sqlite3_finalize(s_); }

Statement& Statement::Bind(int i, int64_t v) {
  if (sqlite3_bind_int64(s_, i, v) != SQLITE_OK) db_.Fail("use");
  return *this;
}

Statement& Statement::Bind(int i, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go before Step.
  if (sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    db_.Fail("use");
  }
  return *this;
}

Statement& Statement::BindBlob(int i, const void* data, std::size_t n) {
  if (sqlite3_bind_blob64(s_, i, data, n, SQLITE_TRANSIENT) != SQLITE_OK) db_.Fail("use");
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) db_.Fail("use");
  return false;
}

void Statement::Run() {
  while (Step()) {
  }
  Reset();
}

void Statement::Reset() {
  sqlite3_reset(s_);
  // sqlite3_reset keeps the bound values; clearing them makes a parameter not bound again NULL.
  sqlite3_clear_bindings(s_);
}

int64_t Statement::Int(int col) const { return sqlite3_column_int64(s_, col); }

bool Statement::IsNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }

std::string Statement::Text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
  // The length is asked after the text, since the conversion to text can change it. NULL gives an
  // empty string, so only IsNull tells the two apart.
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col)))
           : std::string();
}

// The pointer holds only until the next Step, Reset or destruction, and is null for a blob of no
// bytes.
const void* Statement::Blob(int col) const { return sqlite3_column_blob(s_, col); }

std::size_t Statement::Bytes(int col) const {
  return static_cast<std::size_t>(sqlite3_column_bytes(s_, col));
}

}  // namespace kxv::viewer
