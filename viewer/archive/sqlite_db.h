// One SQLite database of an archive, opened, and its statements: every
// value bound as a parameter, every failure an Error that names the
// archive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kxv::viewer {

class SqliteDb {
 public:
  // Opens `path` for reading, or for writing (made when missing) in WAL
  // mode. `shown` is the archive as messages name it. Throws Error.
  SqliteDb(const std::string& path, bool write, const std::string& shown);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs statements that take no values. Throws Error.
  void Exec(const char* sql);
  // The row id of the last insert.
  int64_t LastRowId() const;

  sqlite3* get() const { return db_; }
  const std::string& shown() const { return shown_; }

  [[noreturn]] void Fail(const char* what) const;

 private:
  sqlite3* db_ = nullptr;
  std::string shown_;
};

class Statement {
 public:
  Statement(SqliteDb& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, int64_t v);
  Statement& Bind(int i, const std::string& v);
  Statement& BindBlob(int i, const void* data, std::size_t n);
  // True while there is a row.
  bool Step();
  // Steps to the end and resets.
  void Run();
  void Reset();

  int64_t Int(int col) const;
  bool IsNull(int col) const;
  std::string Text(int col) const;
  const void* Blob(int col) const;
  std::size_t Bytes(int col) const;

 private:
  SqliteDb& db_;
  sqlite3_stmt* s_ = nullptr;
};

}  // namespace kxv::viewer
