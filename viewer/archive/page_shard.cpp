/*
 * Keeps a shard's pages in two tables that must agree: one holds each page's place and deflated
 * keys, the other the trigram index over those keys, with the page's id as its rowid. Write
 * changes both in one transaction and drops before it adds, so one call can replace the pages of
 * an id. Candidates finds rows in the index and takes their file and page from the first table.
 */
#include "viewer/archive/page_shard.h"

#include <fmt/format.h>
#include <libdeflate.h>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

// A page's keys are kept deflated beside the index, which keeps only the
// trigrams: taking a page out of the index needs its keys again.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS pages(
  id INTEGER PRIMARY KEY AUTOINCREMENT, file INTEGER NOT NULL, page INTEGER NOT NULL,
  start INTEGER NOT NULL, keys BLOB NOT NULL, keys_size INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS pages_by_file ON pages(file, page);
CREATE VIRTUAL TABLE IF NOT EXISTS page_keys USING fts5(
  keys, tokenize = 'trigram case_sensitive 1', content = '', detail = none);
)";

}  // namespace

PageShard::PageShard(const std::string& path, bool write, const std::string& shown)
    : db_(path, write, shown) {
  // Opened for reading, the shard is left as it is, so its tables must already exist.
  if (write) {
    db_.Exec(kSchema);
  }
}

PageShard::~PageShard() {
  // Either pointer is still null when no page was packed or unpacked; libdeflate accepts null
  // here.
  libdeflate_free_compressor(compressor_);
  libdeflate_free_decompressor(decompressor_);
}

void PageShard::Write(const std::vector<std::pair<int64_t, const IndexedFile*>>& add,
                      const std::vector<int64_t>& drop) {
  if (add.empty() && drop.empty()) return;
  // IMMEDIATE takes the write lock at once, so another writer is met here and not halfway through
  // the work.
  db_.Exec("BEGIN IMMEDIATE");
  try {
    if (!drop.empty()) {
      Statement old_pages(db_, "SELECT id, keys, keys_size FROM pages WHERE file = ?1");
      // An FTS5 table without content cannot look up what it indexed. Its 'delete' command must
      // get the same rowid and the very text that went in, or the index no longer fits the pages.
      Statement unindex(db_,
                        "INSERT INTO page_keys(page_keys, rowid, keys) VALUES('delete', ?1, ?2)");
      Statement drop_pages(db_, "DELETE FROM pages WHERE file = ?1");
      std::string keys;
      for (const int64_t id : drop) {
        old_pages.Bind(1, id);
        while (old_pages.Step()) {
          // Inflate fills a buffer of known size, so the stored length sets it beforehand.
          keys.assign(static_cast<std::size_t>(old_pages.Int(2)), '\0');
          if (!Inflate(old_pages.Blob(1), old_pages.Bytes(1), keys)) {
            throw Error(
                fmt::format("the archive '{}' is damaged: a page cannot be read; make it "
                            "again with 'kxview index'",
                            db_.shown()));
          }
          unindex.Bind(1, old_pages.Int(0)).Bind(2, keys).Run();
        }
        // Ends the read, so that the statement can be bound to the next id.
        old_pages.Reset();
        drop_pages.Bind(1, id).Run();
      }
    }
    if (!add.empty()) {
      Statement add_page(db_,
                         "INSERT INTO pages(file, page, start, keys, keys_size) "
                         "VALUES(?1, ?2, ?3, ?4, ?5)");
      Statement index(db_, "INSERT INTO page_keys(rowid, keys) VALUES(?1, ?2)");
      std::vector<uint8_t> packed;
      for (const auto& [id, f] : add) {
        for (std::size_t p = 0; p < f->pages.size(); ++p) {
          const std::string& keys = f->pages[p].keys;
          Deflate(keys, packed);
          add_page.Bind(1, id)
              .Bind(2, static_cast<int64_t>(p))
              .Bind(3, f->pages[p].start)
              .BindBlob(4, packed.data(), packed.size())
              .Bind(5, static_cast<int64_t>(keys.size()))
              .Run();
          // The rowid is that of the page inserted just above. Another insert between the two
          // would tie these keys to the wrong row.
          index.Bind(1, db_.LastRowId()).Bind(2, keys).Run();
        }
      }
    }
    db_.Exec("COMMIT");
  } catch (...) {
    try {
      db_.Exec("ROLLBACK");
    } catch (const Error&) {
      // The transaction is gone already; the first error is the one told.
    }
    throw;
  }
}

std::vector<int64_t> PageShard::FileIds() {
  Statement s(db_, "SELECT DISTINCT file FROM pages ORDER BY file");
  std::vector<int64_t> ids;
  while (s.Step()) ids.push_back(s.Int(0));
  return ids;
}

std::vector<CandidatePage> PageShard::Candidates(const std::string& match) {
  Statement s(db_,
              "SELECT p.file, p.page FROM page_keys JOIN pages p ON p.id = page_keys.rowid "
              "WHERE page_keys MATCH ?1");
  s.Bind(1, match);
  std::vector<CandidatePage> pages;
  while (s.Step()) pages.push_back({s.Int(0), static_cast<uint32_t>(s.Int(1))});
  return pages;
}

void PageShard::Deflate(const std::string& in, std::vector<uint8_t>& out) {
  if (!compressor_) compressor_ = libdeflate_alloc_compressor(1);
  if (!compressor_) throw Error("not enough memory to compress a page; index fewer files at once");
  // Sized for the worst case first, so the packed data fits, then cut to the length really
  // written.
  out.resize(libdeflate_deflate_compress_bound(compressor_, in.size()));
  out.resize(
      libdeflate_deflate_compress(compressor_, in.data(), in.size(), out.data(), out.size()));
}

bool PageShard::Inflate(const void* in, std::size_t n, std::string& out) {
  if (!decompressor_) decompressor_ = libdeflate_alloc_decompressor();
  if (!decompressor_) return false;
  std::size_t got = 0;
  // Given `got`, libdeflate also accepts data that ends short of the buffer, so the length is
  // compared as well.
  return libdeflate_deflate_decompress(decompressor_, in, n, out.data(), out.size(), &got) ==
             LIBDEFLATE_SUCCESS &&
         got == out.size();
}

}  // namespace kxv::viewer
