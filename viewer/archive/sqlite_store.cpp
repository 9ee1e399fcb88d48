#include "viewer/archive/sqlite_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <libdeflate.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

constexpr const char* kFormat = "kxv archive 1";

// The tables. A page's keys are kept deflated beside the index, which
// keeps only the trigrams: removing a page from the index needs its keys
// again.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS files(
  id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL, inode INTEGER NOT NULL, hash INTEGER NOT NULL,
  pages INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS pages(
  id INTEGER PRIMARY KEY AUTOINCREMENT, file INTEGER NOT NULL, page INTEGER NOT NULL,
  start INTEGER NOT NULL, keys BLOB NOT NULL, keys_size INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS pages_by_file ON pages(file, page);
CREATE VIRTUAL TABLE IF NOT EXISTS page_keys USING fts5(
  keys, tokenize = 'trigram case_sensitive 1', content = '', detail = none);
)";

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql, const std::string& archive) : db_(db), archive_(archive) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) Fail("read");
    s_.reset(s);
  }
  Statement& Bind(int i, int64_t v) {
    Check(sqlite3_bind_int64(s_.get(), i, v));
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    Check(sqlite3_bind_text(s_.get(), i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindBlob(int i, const void* data, std::size_t n) {
    Check(sqlite3_bind_blob64(s_.get(), i, data, n, SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool Step() {
    const int rc = sqlite3_step(s_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail("use");
    return false;
  }
  void Run() {
    while (Step()) {
    }
    Reset();
  }
  void Reset() {
    sqlite3_reset(s_.get());
    sqlite3_clear_bindings(s_.get());
  }
  int64_t Int(int col) const { return sqlite3_column_int64(s_.get(), col); }
  std::string Text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_.get(), col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_.get(), col)))
             : std::string();
  }
  const void* Blob(int col) const { return sqlite3_column_blob(s_.get(), col); }
  std::size_t Bytes(int col) const {
    return static_cast<std::size_t>(sqlite3_column_bytes(s_.get(), col));
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Fail("use");
  }
  [[noreturn]] void Fail(const char* what) {
    throw Error(
        fmt::format("could not {} the archive '{}': {}", what, archive_, sqlite3_errmsg(db_)));
  }
  sqlite3* db_;
  const std::string& archive_;
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> s_;
};

class SqliteArchive final : public ArchiveStore {
 public:
  SqliteArchive(const std::string& path, ArchiveAccess access) : path_(path) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (access == ArchiveAccess::kRead && !exists) {
      throw Error(fmt::format(
          "there is no archive '{}'; make one with 'kxview index FOLDER --db {}'", path, path));
    }
    if (access == ArchiveAccess::kWrite) TakeWriterLock();
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX |
                      (access == ArchiveAccess::kWrite ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    db_.reset(db);
    if (rc != SQLITE_OK) {
      throw Error(fmt::format("could not open the archive '{}': {}", path,
                              db ? sqlite3_errmsg(db) : "out of memory"));
    }
    sqlite3_busy_timeout(db_.get(), 10000);
    if (access == ArchiveAccess::kWrite) {
      Exec("PRAGMA journal_mode = WAL");
      Exec("PRAGMA synchronous = NORMAL");
      Exec(kSchema);
      const std::optional<std::string> format = Setting("format");
      if (!format) {
        SetSetting("format", kFormat);
      } else if (*format != kFormat) {
        NotAnArchive();
      }
    } else {
      try {
        if (Setting("format") != std::optional<std::string>(kFormat)) NotAnArchive();
      } catch (const Error&) {
        NotAnArchive();
      }
    }
  }

  ~SqliteArchive() override {
    db_.reset();
    if (lock_fd_ >= 0) close(lock_fd_);
  }

  std::optional<std::string> Setting(const std::string& name) override {
    Statement s(db_.get(), "SELECT value FROM settings WHERE name = ?1", path_);
    s.Bind(1, name);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }

  void SetSetting(const std::string& name, const std::string& value) override {
    Statement s(db_.get(), "INSERT OR REPLACE INTO settings(name, value) VALUES(?1, ?2)", path_);
    s.Bind(1, name).Bind(2, value).Run();
  }

  std::vector<StoredFile> Files() override {
    Statement s(db_.get(),
                "SELECT id, path, size, mtime_ns, inode, hash, pages FROM files ORDER BY path",
                path_);
    std::vector<StoredFile> files;
    while (s.Step()) {
      StoredFile f;
      f.id = s.Int(0);
      f.facts.path = s.Text(1);
      f.facts.size = static_cast<uint64_t>(s.Int(2));
      f.facts.mtime_ns = s.Int(3);
      f.facts.inode = static_cast<uint64_t>(s.Int(4));
      f.facts.hash = static_cast<uint64_t>(s.Int(5));
      f.pages = static_cast<uint32_t>(s.Int(6));
      files.push_back(std::move(f));
    }
    return files;
  }

  void Write(const std::vector<IndexedFile>& files, const std::vector<std::string>& gone) override {
    Exec("BEGIN IMMEDIATE");
    try {
      Statement find(db_.get(), "SELECT id FROM files WHERE path = ?1", path_);
      Statement old_pages(db_.get(), "SELECT id, keys, keys_size FROM pages WHERE file = ?1",
                          path_);
      Statement unindex(db_.get(),
                        "INSERT INTO page_keys(page_keys, rowid, keys) VALUES('delete', ?1, ?2)",
                        path_);
      Statement drop_pages(db_.get(), "DELETE FROM pages WHERE file = ?1", path_);
      Statement drop_file(db_.get(), "DELETE FROM files WHERE id = ?1", path_);
      Statement facts(db_.get(),
                      "UPDATE files SET size = ?2, mtime_ns = ?3, inode = ?4, hash = ?5 "
                      "WHERE path = ?1",
                      path_);
      Statement add_file(db_.get(),
                         "INSERT INTO files(path, size, mtime_ns, inode, hash, pages) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                         path_);
      Statement add_page(db_.get(),
                         "INSERT INTO pages(file, page, start, keys, keys_size) "
                         "VALUES(?1, ?2, ?3, ?4, ?5)",
                         path_);
      Statement index(db_.get(), "INSERT INTO page_keys(rowid, keys) VALUES(?1, ?2)", path_);

      const auto remove = [&](const std::string& path) {
        find.Bind(1, path);
        const bool known = find.Step();
        const int64_t id = known ? find.Int(0) : 0;
        find.Reset();
        if (!known) return;
        old_pages.Bind(1, id);
        std::string keys;
        while (old_pages.Step()) {
          keys.assign(static_cast<std::size_t>(old_pages.Int(2)), '\0');
          if (!Inflate(old_pages.Blob(1), old_pages.Bytes(1), keys)) {
            throw Error(
                fmt::format("the archive '{}' is damaged: a page of '{}' cannot be read; "
                            "make it again with 'kxview index'",
                            path_, path));
          }
          unindex.Bind(1, old_pages.Int(0)).Bind(2, keys).Run();
        }
        old_pages.Reset();
        drop_pages.Bind(1, id).Run();
        drop_file.Bind(1, id).Run();
      };

      for (const std::string& path : gone) remove(path);
      std::vector<uint8_t> packed;
      for (const IndexedFile& f : files) {
        const FileFacts& x = f.facts;
        if (f.facts_only) {
          facts.Bind(1, x.path)
              .Bind(2, static_cast<int64_t>(x.size))
              .Bind(3, x.mtime_ns)
              .Bind(4, static_cast<int64_t>(x.inode))
              .Bind(5, static_cast<int64_t>(x.hash))
              .Run();
          continue;
        }
        remove(x.path);
        add_file.Bind(1, x.path)
            .Bind(2, static_cast<int64_t>(x.size))
            .Bind(3, x.mtime_ns)
            .Bind(4, static_cast<int64_t>(x.inode))
            .Bind(5, static_cast<int64_t>(x.hash))
            .Bind(6, static_cast<int64_t>(f.pages.size()))
            .Run();
        const int64_t file = sqlite3_last_insert_rowid(db_.get());
        for (std::size_t p = 0; p < f.pages.size(); ++p) {
          const std::string& keys = f.pages[p].keys;
          Deflate(keys, packed);
          add_page.Bind(1, file)
              .Bind(2, static_cast<int64_t>(p))
              .Bind(3, f.pages[p].start)
              .BindBlob(4, packed.data(), packed.size())
              .Bind(5, static_cast<int64_t>(keys.size()))
              .Run();
          index.Bind(1, sqlite3_last_insert_rowid(db_.get())).Bind(2, keys).Run();
        }
      }
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::vector<CandidatePage> Candidates(const KeyQuery& query) override {
    // Each trigram a string of the query language; the index keeps no
    // positions, so the page must hold every one of them.
    std::string match;
    for (const std::string& t : query.trigrams) {
      if (!match.empty()) match += " AND ";
      match += '"';
      for (char c : t) {
        if (c == '"') match += '"';
        match += c;
      }
      match += '"';
    }
    Statement s(db_.get(),
                "SELECT p.file, p.page FROM page_keys JOIN pages p ON p.id = page_keys.rowid "
                "WHERE page_keys MATCH ?1 ORDER BY p.file, p.page",
                path_);
    s.Bind(1, match);
    std::vector<CandidatePage> pages;
    while (s.Step()) pages.push_back({s.Int(0), static_cast<uint32_t>(s.Int(1))});
    return pages;
  }

 private:
  void Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string why = message ? message : sqlite3_errmsg(db_.get());
      sqlite3_free(message);
      throw Error(fmt::format("could not use the archive '{}': {}", path_, why));
    }
  }

  [[noreturn]] void NotAnArchive() {
    throw Error(
        fmt::format("'{}' is not an archive of kxview; give the file 'kxview index' made", path_));
  }

  // One writer at a time, told by a lock on a file beside the archive
  // (not on the archive, whose locks are SQLite's own).
  void TakeWriterLock() {
    const std::string lock = path_ + ".lock";
    lock_fd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd_ < 0) {
      throw Error(
          fmt::format("could not make '{}' to lock the archive: {}; check the folder's "
                      "permissions",
                      lock, std::strerror(errno)));
    }
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      close(lock_fd_);
      lock_fd_ = -1;
      throw Error(
          fmt::format("another 'kxview index' is writing the archive '{}'; run this one "
                      "when it has ended",
                      path_));
    }
  }

  void Deflate(const std::string& in, std::vector<uint8_t>& out) {
    if (!compressor_) compressor_.reset(libdeflate_alloc_compressor(1));
    if (!compressor_)
      throw Error("not enough memory to compress a page; index fewer files at once");
    out.resize(libdeflate_deflate_compress_bound(compressor_.get(), in.size()));
    const std::size_t n = libdeflate_deflate_compress(compressor_.get(), in.data(), in.size(),
                                                      out.data(), out.size());
    out.resize(n);
  }

  bool Inflate(const void* in, std::size_t n, std::string& out) {
    if (!decompressor_) decompressor_.reset(libdeflate_alloc_decompressor());
    if (!decompressor_) return false;
    std::size_t got = 0;
    return libdeflate_deflate_decompress(decompressor_.get(), in, n, out.data(), out.size(),
                                         &got) == LIBDEFLATE_SUCCESS &&
           got == out.size();
  }

  std::string path_;
  int lock_fd_ = -1;
  std::unique_ptr<sqlite3, DbCloser> db_;
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor_;
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor_;
};

}  // namespace

std::unique_ptr<ArchiveStore> OpenSqliteArchive(const std::string& path, ArchiveAccess access) {
  return std::make_unique<SqliteArchive>(path, access);
}

}  // namespace kxv::viewer
