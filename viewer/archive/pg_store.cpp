#include "viewer/archive/pg_store.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

constexpr const char* kFormat = "kxv archive 2";
// What archives whose pages were one table said they were.
constexpr const char* kOneTableFormat = "kxv archive 1";

// Advisory locks: one while the tables are made, and one that every
// writer holds shared for its run, so that the last to end knows it is.
constexpr int64_t kSchemaLock = 7263517;
constexpr int64_t kWritersLock = 7263518;

// The pages are split by file into kParts tables, each with its own
// trigram index, so that the indexes can be made again side by side.
constexpr int kParts = 16;

// Made once per database; IF NOT EXISTS, so that the shards of one job may
// all start at once (the schema lock keeps them from making it twice).
constexpr const char* kSchema = R"(
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE TABLE IF NOT EXISTS kxv_settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS kxv_files(
  id BIGSERIAL PRIMARY KEY, path TEXT NOT NULL UNIQUE, size BIGINT NOT NULL,
  mtime_ns BIGINT NOT NULL, inode BIGINT NOT NULL, hash BIGINT NOT NULL, pages INTEGER NOT NULL);
ALTER TABLE kxv_files ADD COLUMN IF NOT EXISTS code_page INTEGER,
  ADD COLUMN IF NOT EXISTS lines_per_page INTEGER;
CREATE TABLE IF NOT EXISTS kxv_pages(
  file BIGINT NOT NULL REFERENCES kxv_files(id) ON DELETE CASCADE, page INTEGER NOT NULL,
  start BIGINT NOT NULL, keys TEXT NOT NULL, PRIMARY KEY(file, page))
  PARTITION BY HASH (file);
DO $$ BEGIN
  FOR i IN 0..15 LOOP
    EXECUTE format('CREATE TABLE IF NOT EXISTS kxv_pages_%s PARTITION OF kxv_pages '
                   'FOR VALUES WITH (MODULUS 16, REMAINDER %s)', i, i);
  END LOOP;
END $$;
CREATE INDEX IF NOT EXISTS kxv_pages_keys ON kxv_pages USING gin (keys gin_trgm_ops);
)";

struct ConnFinish {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultClear {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

// How a file was read, in the columns code_page and lines_per_page: -1
// for none; NULL in the rows of an archive an earlier kxview made.
std::string Kept(const std::optional<uint16_t>& v) { return v ? std::to_string(*v) : "-1"; }

std::optional<uint16_t> Unkept(const char* text) {
  const long v = std::strtol(text, nullptr, 10);
  if (v < 0 || v > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(v);
}

// `keys` as a LIKE pattern: % and the backslash escaped with a
// backslash, an underscore left to stand for any one character, as it does
// in the keys (viewer/archive/unit_keys.h).
std::string LikePattern(const std::string& keys) {
  std::string out = "%";
  for (char c : keys) {
    if (c == '%' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

class PostgresArchive final : public ArchiveStore {
 public:
  PostgresArchive(const std::string& uri, ArchiveAccess access)
      : uri_(uri), shown_(ShownArchive(uri)) {
    conn_.reset(PQconnectdb(uri.c_str()));
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) {
      throw Error(
          fmt::format("could not reach the archive '{}': {}; check that the server runs "
                      "and the address",
                      shown_, conn_ ? Trimmed(PQerrorMessage(conn_.get())) : "no memory"));
    }
    PQsetNoticeReceiver(conn_.get(), TellWarnings, nullptr);
    if (access == ArchiveAccess::kWrite) {
      Exec(fmt::format("SELECT pg_advisory_lock_shared({})", kWritersLock).c_str());
      Exec(fmt::format("SELECT pg_advisory_lock({})", kSchemaLock).c_str());
      if (StoredFormat() == std::optional<std::string>(kOneTableFormat)) OfAnEarlierKind();
      Exec(kSchema);
      Exec(fmt::format("SELECT pg_advisory_unlock({})", kSchemaLock).c_str());
      const std::optional<std::string> format = Setting("format");
      if (!format) {
        Query("INSERT INTO kxv_settings(name, value) VALUES($1, $2) ON CONFLICT DO NOTHING",
              {"format", kFormat});
      } else if (*format != kFormat) {
        NotAnArchive();
      }
    } else {
      // A search asks for its settings at once, in the round trip that
      // tells whether the database holds an archive.
      try {
        const Result r = Query("SELECT name, value FROM kxv_settings", {});
        settings_.emplace();
        for (int i = 0; i < PQntuples(r.get()); ++i) {
          settings_->emplace(PQgetvalue(r.get(), i, 0), PQgetvalue(r.get(), i, 1));
        }
      } catch (const Error&) {
        NotAnArchive();
      }
      const std::optional<std::string> format = Setting("format");
      if (format == std::optional<std::string>(kOneTableFormat)) OfAnEarlierKind();
      if (format != std::optional<std::string>(kFormat)) NotAnArchive();
    }
  }

  // The last writer to end makes the trigram indexes compact again when
  // its run, with those that ran beside it, added a fifth of the pages or
  // more: an index filled row by row is several times the size of one
  // made whole. Else it only empties their lists of rows not yet sorted
  // in, which every search would read through.
  void Settle() override {
    Exec(fmt::format("SELECT pg_advisory_unlock_shared({})", kWritersLock).c_str());
    const Result last =
        Query(fmt::format("SELECT pg_try_advisory_lock({})", kWritersLock).c_str(), {});
    if (std::string(PQgetvalue(last.get(), 0, 0)) != "t") return;
    const Result counted = Query("SELECT coalesce(sum(pages), 0) FROM kxv_files", {});
    const int64_t pages = std::stoll(PQgetvalue(counted.get(), 0, 0));
    int64_t settled = 0;
    try {
      settled = std::stoll(Setting("settled_pages").value_or("0"));
    } catch (const std::exception&) {
    }
    const bool remake = (pages - settled) * 5 >= pages && pages > 0;
    std::vector<std::string> errors(kParts);
    std::vector<std::thread> threads;
    for (int i = 0; i < kParts; ++i) {
      threads.emplace_back([&, i] {
        const std::unique_ptr<PGconn, ConnFinish> c(PQconnectdb(uri_.c_str()));
        const std::string sql =
            remake
                ? fmt::format("SET maintenance_work_mem = '128MB'; REINDEX TABLE kxv_pages_{}", i)
                : fmt::format("SELECT gin_clean_pending_list('kxv_pages_{}_keys_idx'::regclass)",
                              i);
        const Result r(c && PQstatus(c.get()) == CONNECTION_OK ? PQexec(c.get(), sql.c_str())
                                                               : nullptr);
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
          errors[i] = c ? Trimmed(PQerrorMessage(c.get())) : "no memory";
        }
      });
    }
    for (std::thread& t : threads) t.join();
    for (const std::string& e : errors) {
      if (!e.empty()) throw Error(fmt::format("could not use the archive '{}': {}", shown_, e));
    }
    if (remake) SetSetting("settled_pages", std::to_string(pages));
    Exec(fmt::format("SELECT pg_advisory_unlock({})", kWritersLock).c_str());
  }

  std::optional<std::string> Setting(const std::string& name) override {
    if (settings_) {
      const auto it = settings_->find(name);
      if (it == settings_->end()) return std::nullopt;
      return it->second;
    }
    const Result r = Query("SELECT value FROM kxv_settings WHERE name = $1", {name});
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return std::string(PQgetvalue(r.get(), 0, 0));
  }

  void SetSetting(const std::string& name, const std::string& value) override {
    Query(
        "INSERT INTO kxv_settings(name, value) VALUES($1, $2) "
        "ON CONFLICT (name) DO UPDATE SET value = EXCLUDED.value",
        {name, value});
    if (settings_) (*settings_)[name] = value;
  }

  std::vector<StoredFile> Files() override {
    Result r;
    bool reading_kept = true;
    try {
      r = Query(
          "SELECT id, path, size, mtime_ns, inode, hash, pages, code_page, lines_per_page "
          "FROM kxv_files",
          {});
    } catch (const Error&) {
      // An archive an earlier kxview made, which does not keep how each
      // file was read until a run writes to it.
      reading_kept = false;
      r = Query("SELECT id, path, size, mtime_ns, inode, hash, pages FROM kxv_files", {});
    }
    std::vector<StoredFile> files;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      StoredFile f;
      f.id = std::stoll(PQgetvalue(r.get(), i, 0));
      f.facts.path = PQgetvalue(r.get(), i, 1);
      f.facts.size = static_cast<uint64_t>(std::stoll(PQgetvalue(r.get(), i, 2)));
      f.facts.mtime_ns = std::stoll(PQgetvalue(r.get(), i, 3));
      f.facts.inode = static_cast<uint64_t>(std::stoll(PQgetvalue(r.get(), i, 4)));
      f.facts.hash = static_cast<uint64_t>(std::stoll(PQgetvalue(r.get(), i, 5)));
      f.pages = static_cast<uint32_t>(std::stoul(PQgetvalue(r.get(), i, 6)));
      if (reading_kept && PQgetisnull(r.get(), i, 7) == 0 && PQgetisnull(r.get(), i, 8) == 0) {
        f.reading =
            FileReading{Unkept(PQgetvalue(r.get(), i, 7)), Unkept(PQgetvalue(r.get(), i, 8))};
      }
      files.push_back(std::move(f));
    }
    // Sorted here rather than by the server, which takes longer to sort
    // by its "C" collation than this to sort bytewise, as it orders.
    std::sort(files.begin(), files.end(),
              [](const StoredFile& a, const StoredFile& b) { return a.facts.path < b.facts.path; });
    return files;
  }

  void Write(const std::vector<IndexedFile>& files, const std::vector<std::string>& gone) override {
    Exec("BEGIN");
    try {
      std::vector<std::pair<std::string, const IndexedFile*>> ids;
      for (const std::string& path : gone) Query("DELETE FROM kxv_files WHERE path = $1", {path});
      for (const IndexedFile& f : files) {
        const FileFacts& x = f.facts;
        const std::vector<std::string> facts = {
            x.path, std::to_string(static_cast<int64_t>(x.size)), std::to_string(x.mtime_ns),
            std::to_string(static_cast<int64_t>(x.inode)),
            std::to_string(static_cast<int64_t>(x.hash))};
        if (f.facts_only) {
          Query(
              "UPDATE kxv_files SET size = $2, mtime_ns = $3, inode = $4, hash = $5 "
              "WHERE path = $1",
              facts);
          continue;
        }
        Query("DELETE FROM kxv_files WHERE path = $1", {x.path});
        std::vector<std::string> row = facts;
        row.push_back(std::to_string(f.pages.size()));
        row.push_back(Kept(f.reading.code_page));
        row.push_back(Kept(f.reading.lines_per_page));
        const Result r = Query(
            "INSERT INTO kxv_files(path, size, mtime_ns, inode, hash, pages, code_page, "
            "lines_per_page) VALUES($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
            row);
        ids.emplace_back(PQgetvalue(r.get(), 0, 0), &f);
      }
      CopyPages(ids);
      Exec("COMMIT");
    } catch (...) {
      PQclear(PQexec(conn_.get(), "ROLLBACK"));
      throw;
    }
  }

  std::vector<CandidatePage> Candidates(const KeyQuery& query) override {
    const Result r =
        Query("SELECT file, page FROM kxv_pages WHERE keys LIKE $1 ESCAPE '\\' ORDER BY file, page",
              {LikePattern(query.keys)});
    std::vector<CandidatePage> pages;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      pages.push_back({std::stoll(PQgetvalue(r.get(), i, 0)),
                       static_cast<uint32_t>(std::stoul(PQgetvalue(r.get(), i, 1)))});
    }
    return pages;
  }

 private:
  static std::string Trimmed(const char* message) {
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  // The pages of the files just added (their ids), in one COPY: a row a
  // page, its fields in COPY's text form.
  void CopyPages(const std::vector<std::pair<std::string, const IndexedFile*>>& files) {
    if (files.empty()) return;
    const Result start(PQexec(conn_.get(), "COPY kxv_pages(file, page, start, keys) FROM STDIN"));
    if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) Fail();
    std::string rows;
    const auto flush = [&] {
      if (PQputCopyData(conn_.get(), rows.data(), static_cast<int>(rows.size())) != 1) {
        // The copy is ended before the error is told, so that the
        // connection takes the rollback.
        const std::string why = Trimmed(PQerrorMessage(conn_.get()));
        PQputCopyEnd(conn_.get(), "the index run failed");
        while (PGresult* r = PQgetResult(conn_.get())) PQclear(r);
        throw Error(fmt::format("could not use the archive '{}': {}", shown_, why));
      }
      rows.clear();
    };
    for (const auto& [id, f] : files) {
      for (std::size_t p = 0; p < f->pages.size(); ++p) {
        rows += id;
        rows += '\t';
        rows += std::to_string(p);
        rows += '\t';
        rows += std::to_string(f->pages[p].start);
        rows += '\t';
        for (const char c : f->pages[p].keys) {
          switch (c) {
            case '\0':
              break;  // a text value holds no zero byte
            case '\\':
              rows += "\\\\";
              break;
            case '\t':
              rows += "\\t";
              break;
            case '\n':
              rows += "\\n";
              break;
            case '\r':
              rows += "\\r";
              break;
            default:
              rows += c;
          }
        }
        rows += '\n';
        if (rows.size() > (1u << 20)) flush();
      }
    }
    flush();
    if (PQputCopyEnd(conn_.get(), nullptr) != 1) Fail();
    for (Result r(PQgetResult(conn_.get())); r; r.reset(PQgetResult(conn_.get()))) {
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) Fail();
    }
  }

  // What the server tells beside its answers: warnings and errors on
  // standard error as libpq would, its notices (a table that is there
  // already) not at all.
  static void TellWarnings(void*, const PGresult* result) {
    const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    const std::string level = severity ? severity : "";
    if (level == "NOTICE" || level == "INFO" || level == "LOG" || level == "DEBUG") return;
    std::fputs(PQresultErrorMessage(result), stderr);
  }

  // The format the database says it holds; nothing when it holds none.
  std::optional<std::string> StoredFormat() {
    try {
      return Setting("format");
    } catch (const Error&) {
      return std::nullopt;
    }
  }

  [[noreturn]] void OfAnEarlierKind() {
    throw Error(
        fmt::format("the archive '{}' is of an earlier kind, which this kxview no longer reads; "
                    "drop its tables (kxv_settings, kxv_files, kxv_pages) and make it again "
                    "with 'kxview index'",
                    shown_));
  }

  [[noreturn]] void NotAnArchive() {
    throw Error(
        fmt::format("'{}' holds no archive of kxview; make one with 'kxview index FOLDER "
                    "--db URI'",
                    shown_));
  }

  void Exec(const char* sql) {
    const Result r(PQexec(conn_.get(), sql));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail();
  }

  Result Query(const char* sql, const std::vector<std::string>& values) {
    std::vector<const char*> params;
    for (const std::string& v : values) params.push_back(v.c_str());
    Result r(PQexecParams(conn_.get(), sql, static_cast<int>(params.size()), nullptr, params.data(),
                          nullptr, nullptr, 0));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail();
    return r;
  }

  [[noreturn]] void Fail() {
    throw Error(fmt::format("could not use the archive '{}': {}", shown_,
                            Trimmed(PQerrorMessage(conn_.get()))));
  }

  std::string uri_;
  std::string shown_;
  std::unique_ptr<PGconn, ConnFinish> conn_;
  // Every setting, read once when the archive is opened for a search.
  std::optional<std::map<std::string, std::string>> settings_;
};

}  // namespace

std::unique_ptr<ArchiveStore> OpenPostgresArchive(const std::string& uri, ArchiveAccess access) {
  return std::make_unique<PostgresArchive>(uri, access);
}

}  // namespace kxv::viewer
