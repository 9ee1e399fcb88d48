#include "viewer/archive/sqlite_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "viewer/archive/page_shard.h"
#include "viewer/archive/sqlite_db.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

constexpr const char* kFormat = "kxv archive 2";
// What archives of one SQLite file said they were.
constexpr const char* kOneFileFormat = "kxv archive 1";

// Shards a new archive is made with: writers enough to keep up with the
// layout of the pages on most machines' cores, and few enough that a
// search opens them in a moment.
constexpr uint32_t kNewShards = 16;
constexpr uint32_t kMaxShards = 256;

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS files(
  id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL, inode INTEGER NOT NULL, hash INTEGER NOT NULL,
  pages INTEGER NOT NULL, shard INTEGER NOT NULL, code_page INTEGER, lines_per_page INTEGER);
)";

// How a file was read, in the columns code_page and lines_per_page: -1
// for none; NULL in the rows of an archive an earlier kxview made.
int64_t Kept(const std::optional<uint16_t>& v) { return v ? int64_t{*v} : -1; }

std::optional<uint16_t> Unkept(int64_t v) {
  if (v < 0 || v > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(v);
}

// Runs `work(i)` for every i below `n`, each on a thread of its own, and
// throws the first error any of them threw once all have ended.
template <typename Work>
void OnEach(uint32_t n, Work work) {
  std::vector<std::exception_ptr> errors(n);
  std::vector<std::thread> threads;
  threads.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      try {
        work(i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

class SqliteArchive final : public ArchiveStore {
 public:
  SqliteArchive(const std::string& path, ArchiveAccess access) : path_(path) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (access == ArchiveAccess::kRead && !exists) {
      throw Error(fmt::format(
          "there is no archive '{}'; make one with 'kxview index FOLDER --db {}'", path, path));
    }
    write_ = access == ArchiveAccess::kWrite;
    if (write_) TakeWriterLock();
    catalogue_ = std::make_unique<SqliteDb>(path, write_, path_);
    std::optional<std::string> format;
    try {
      if (write_) catalogue_->Exec(kSchema);
      format = Setting("format");
    } catch (const Error&) {
      NotAnArchive();
    }
    if (format == std::optional<std::string>(kOneFileFormat)) {
      throw Error(
          fmt::format("the archive '{}' is of an earlier kind, which this kxview no longer reads; "
                      "remove it and make it again with 'kxview index'",
                      path_));
    }
    if (write_ && !format) {
      MakeShards(kNewShards);
      SetSetting("shards", std::to_string(kNewShards));
      SetSetting("format", kFormat);
    } else if (format != std::optional<std::string>(kFormat)) {
      NotAnArchive();
    }
    reading_kept_ = HasReadingColumns();
    if (write_ && !reading_kept_) {
      catalogue_->Exec(
          "ALTER TABLE files ADD COLUMN code_page INTEGER; "
          "ALTER TABLE files ADD COLUMN lines_per_page INTEGER");
      reading_kept_ = true;
    }
    shards_ = ShardCount();
    if (write_) OpenShardsToWrite();
  }

  ~SqliteArchive() override {
    shards_open_.clear();
    catalogue_.reset();
    if (lock_fd_ >= 0) close(lock_fd_);
  }

  std::optional<std::string> Setting(const std::string& name) override {
    Statement s(*catalogue_, "SELECT value FROM settings WHERE name = ?1");
    s.Bind(1, name);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }

  void SetSetting(const std::string& name, const std::string& value) override {
    Statement s(*catalogue_, "INSERT OR REPLACE INTO settings(name, value) VALUES(?1, ?2)");
    s.Bind(1, name).Bind(2, value).Run();
  }

  std::vector<StoredFile> Files() override {
    // Sorted here: in the order of the table, a read straight through,
    // rather than a seek for every row in the order of the paths' index.
    Statement s(*catalogue_, reading_kept_ ? "SELECT id, path, size, mtime_ns, inode, hash, pages, "
                                             "code_page, lines_per_page FROM files"
                                           : "SELECT id, path, size, mtime_ns, inode, hash, pages "
                                             "FROM files");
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
      if (reading_kept_ && !s.IsNull(7) && !s.IsNull(8)) {
        f.reading = FileReading{Unkept(s.Int(7)), Unkept(s.Int(8))};
      }
      files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](const StoredFile& a, const StoredFile& b) {
      return a.facts.path < b.facts.path;  // bytewise, as SQLite orders text
    });
    return files;
  }

  // The new pages go into their shards first, all shards at once; then
  // the catalogue names the files by their new ids in one transaction;
  // then the pages of the ids it no longer names leave the shards.
  void Write(const std::vector<IndexedFile>& files, const std::vector<std::string>& gone) override {
    std::vector<std::vector<std::pair<int64_t, const IndexedFile*>>> add(shards_);
    std::vector<std::vector<int64_t>> drop(shards_);
    {
      Statement find(*catalogue_, "SELECT id, shard FROM files WHERE path = ?1");
      const auto old_id = [&](const std::string& path) {
        find.Bind(1, path);
        if (find.Step()) {
          const int64_t shard = find.Int(1);
          if (shard < 0 || shard >= static_cast<int64_t>(shards_)) {
            throw Error(fmt::format(
                "the archive '{}' is damaged: '{}' is in a shard it does not have; remove "
                "the archive and make it again with 'kxview index'",
                path_, path));
          }
          drop[static_cast<std::size_t>(shard)].push_back(find.Int(0));
        }
        find.Reset();
      };
      for (const std::string& path : gone) old_id(path);
      // Each file to the shard with the fewest bytes of this batch so far,
      // so that the shards' writers end together.
      std::vector<std::size_t> load(shards_, 0);
      for (const IndexedFile& f : files) {
        if (f.facts_only) continue;
        old_id(f.facts.path);
        const auto least = std::min_element(load.begin(), load.end()) - load.begin();
        for (const IndexedPage& p : f.pages) load[static_cast<std::size_t>(least)] += p.keys.size();
        add[static_cast<std::size_t>(least)].emplace_back(next_id_++, &f);
      }
    }
    OnEach(shards_, [&](uint32_t i) { shards_open_[i]->Write(add[i], {}); });

    catalogue_->Exec("BEGIN IMMEDIATE");
    try {
      Statement drop_file(*catalogue_, "DELETE FROM files WHERE id = ?1");
      Statement facts(*catalogue_,
                      "UPDATE files SET size = ?2, mtime_ns = ?3, inode = ?4, hash = ?5 "
                      "WHERE path = ?1");
      Statement add_file(
          *catalogue_,
          "INSERT INTO files(id, path, size, mtime_ns, inode, hash, pages, shard, "
          "code_page, lines_per_page) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
      for (const std::vector<int64_t>& ids : drop) {
        for (const int64_t id : ids) drop_file.Bind(1, id).Run();
      }
      for (const IndexedFile& f : files) {
        if (!f.facts_only) continue;
        const FileFacts& x = f.facts;
        facts.Bind(1, x.path)
            .Bind(2, static_cast<int64_t>(x.size))
            .Bind(3, x.mtime_ns)
            .Bind(4, static_cast<int64_t>(x.inode))
            .Bind(5, static_cast<int64_t>(x.hash))
            .Run();
      }
      for (uint32_t shard = 0; shard < shards_; ++shard) {
        for (const auto& [id, f] : add[shard]) {
          const FileFacts& x = f->facts;
          add_file.Bind(1, id)
              .Bind(2, x.path)
              .Bind(3, static_cast<int64_t>(x.size))
              .Bind(4, x.mtime_ns)
              .Bind(5, static_cast<int64_t>(x.inode))
              .Bind(6, static_cast<int64_t>(x.hash))
              .Bind(7, static_cast<int64_t>(f->pages.size()))
              .Bind(8, static_cast<int64_t>(shard))
              .Bind(9, Kept(f->reading.code_page))
              .Bind(10, Kept(f->reading.lines_per_page))
              .Run();
        }
      }
      catalogue_->Exec("COMMIT");
    } catch (...) {
      try {
        catalogue_->Exec("ROLLBACK");
      } catch (const Error&) {
        // The transaction is gone already; the first error is the one told.
      }
      throw;
    }
    OnEach(shards_, [&](uint32_t i) { shards_open_[i]->Write({}, drop[i]); });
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
    std::vector<std::vector<CandidatePage>> found(shards_);
    OnEach(shards_, [&](uint32_t i) {
      if (write_) {
        found[i] = shards_open_[i]->Candidates(match);
      } else {
        found[i] = PageShard(ShardPath(i, true), false, path_).Candidates(match);
      }
    });
    std::vector<CandidatePage> pages;
    for (const auto& f : found) pages.insert(pages.end(), f.begin(), f.end());
    std::sort(pages.begin(), pages.end(), [](const CandidatePage& a, const CandidatePage& b) {
      return a.file != b.file ? a.file < b.file : a.page < b.page;
    });
    return pages;
  }

 private:
  std::string ShardFolder() const { return path_ + "-shards"; }

  // The shard's file; for reading, one that must be there.
  std::string ShardPath(uint32_t i, bool must_exist) const {
    std::string p = fmt::format("{}/{}.db", ShardFolder(), i);
    std::error_code ec;
    if (must_exist && !std::filesystem::exists(p, ec)) {
      throw Error(
          fmt::format("the archive '{}' lacks its part '{}'; remove the archive and make it "
                      "again with 'kxview index'",
                      path_, p));
    }
    return p;
  }

  void MakeShards(uint32_t n) {
    std::error_code ec;
    std::filesystem::create_directories(ShardFolder(), ec);
    if (ec) {
      throw Error(
          fmt::format("could not make the folder '{}' of the archive: {}; check the "
                      "folder's permissions",
                      ShardFolder(), ec.message()));
    }
    OnEach(n, [&](uint32_t i) { PageShard(ShardPath(i, false), true, path_); });
  }

  uint32_t ShardCount() {
    const std::optional<std::string> text = Setting("shards");
    uint32_t n = 0;
    try {
      n = text ? static_cast<uint32_t>(std::stoul(*text)) : 0;
    } catch (const std::exception&) {
    }
    if (n == 0 || n > kMaxShards) NotAnArchive();
    return n;
  }

  // The shards opened once for the whole run, and the pages a run cut
  // short left of files the catalogue does not name taken out.
  void OpenShardsToWrite() {
    shards_open_.resize(shards_);
    OnEach(shards_, [&](uint32_t i) {
      shards_open_[i] = std::make_unique<PageShard>(ShardPath(i, true), true, path_);
    });
    std::set<int64_t> named;
    for (const StoredFile& f : Files()) named.insert(f.id);
    int64_t highest = named.empty() ? 0 : *named.rbegin();
    std::vector<int64_t> highest_of(shards_, 0);
    OnEach(shards_, [&](uint32_t i) {
      std::vector<int64_t> stray;
      for (const int64_t id : shards_open_[i]->FileIds()) {
        highest_of[i] = std::max(highest_of[i], id);
        if (named.count(id) == 0) stray.push_back(id);
      }
      shards_open_[i]->Write({}, stray);
    });
    for (const int64_t h : highest_of) highest = std::max(highest, h);
    next_id_ = highest + 1;
  }

  [[noreturn]] void NotAnArchive() {
    throw Error(
        fmt::format("'{}' is not an archive of kxview; give the file 'kxview index' made", path_));
  }

  // Whether the catalogue keeps how each file was read: an archive an
  // earlier kxview made does not, until a run writes to it.
  bool HasReadingColumns() {
    Statement s(*catalogue_, "SELECT count(*) FROM pragma_table_info('files') WHERE name = ?1");
    s.Bind(1, std::string("lines_per_page"));
    return s.Step() && s.Int(0) == 1;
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

  std::string path_;
  bool write_ = false;
  bool reading_kept_ = false;
  int lock_fd_ = -1;
  uint32_t shards_ = 0;
  int64_t next_id_ = 1;
  std::unique_ptr<SqliteDb> catalogue_;
  std::vector<std::unique_ptr<PageShard>> shards_open_;
};

}  // namespace

std::unique_ptr<ArchiveStore> OpenSqliteArchive(const std::string& path, ArchiveAccess access) {
  return std::make_unique<SqliteArchive>(path, access);
}

}  // namespace kxv::viewer
