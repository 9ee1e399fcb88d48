// One shard of an SQLite archive: the pages of the files whose paths fall
// to it, each page's keys under an FTS5 trigram index. It knows a file by
// the id the archive's catalogue gives it. A run cut short may leave pages
// of an id the catalogue does not hold: they are never answered (the
// catalogue's files are what a search reads) and the next run drops them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "viewer/archive/archive_store.h"
#include "viewer/archive/sqlite_db.h"

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace kxv::viewer {

class PageShard {
 public:
  // Opens the shard `path` (made when missing and `write`). Throws Error.
  PageShard(const std::string& path, bool write, const std::string& shown);
  ~PageShard();

  // In one transaction: the pages of each file of `add` under its id,
  // and every page of the ids of `drop` taken out.
  void Write(const std::vector<std::pair<int64_t, const IndexedFile*>>& add,
             const std::vector<int64_t>& drop);

  // The ids of the files it holds pages of, ascending.
  std::vector<int64_t> FileIds();

  // The pages whose keys hold every trigram of `match` (FTS5's query
  // language), in no particular order.
  std::vector<CandidatePage> Candidates(const std::string& match);

 private:
  void Deflate(const std::string& in, std::vector<uint8_t>& out);
  bool Inflate(const void* in, std::size_t n, std::string& out);

  SqliteDb db_;
  libdeflate_compressor* compressor_ = nullptr;
  libdeflate_decompressor* decompressor_ = nullptr;
};

}  // namespace kxv::viewer
