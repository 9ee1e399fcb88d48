// Where an archive is kept: its files, each with what tells a changed file
// from an unchanged one, and its pages, each with its byte start and the
// keys of its text (viewer/archive/unit_keys.h) under a trigram index.
// An SQLite file by default; a PostgreSQL database for "postgresql://..."
// or "postgres://...". Both behind this one interface, and both take
// every value as a bound parameter.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/document/file_settings.h"

namespace kxv::viewer {

// What tells whether a file changed since it was indexed.
struct FileFacts {
  std::string path;  // absolute
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  uint64_t inode = 0;
  uint64_t hash = 0;  // of the content
};

struct StoredFile {
  int64_t id = 0;
  FileFacts facts;
  uint32_t pages = 0;
  // How its pages were laid out; nothing for a file an archive of an
  // earlier kxview holds, which is looked at again.
  std::optional<FileReading> reading;
};

struct IndexedPage {
  uint32_t start = 0;  // byte position of the page's first character
  std::string keys;    // UTF-8
};

// One file's entry as an index run wrote it.
struct IndexedFile {
  FileFacts facts;
  // Only the facts changed (a file touched, its content the same): its
  // pages stay as they are and `pages` is empty.
  bool facts_only = false;
  std::vector<IndexedPage> pages;
  FileReading reading;  // how `pages` were laid out; unused when facts_only
};

// A page that may hold a hit.
struct CandidatePage {
  int64_t file = 0;   // StoredFile::id
  uint32_t page = 0;  // from 0
};

// A search text as the index looks it up.
struct KeyQuery {
  std::string keys;                   // the keys of the whole text, UTF-8
  std::vector<std::string> trigrams;  // the trigrams of `keys`, each once
};

class ArchiveStore {
 public:
  virtual ~ArchiveStore() = default;

  // A value the archive keeps about itself (the layout it was made
  // with); nothing when it was never set.
  virtual std::optional<std::string> Setting(const std::string& name) = 0;
  virtual void SetSetting(const std::string& name, const std::string& value) = 0;

  // Every file of the archive, by path.
  virtual std::vector<StoredFile> Files() = 0;

  // In one transaction: each file of `files` replaces what the archive
  // held for its path, and each path of `gone` leaves it. A crash leaves
  // the archive as it was before or after, never between.
  virtual void Write(const std::vector<IndexedFile>& files,
                     const std::vector<std::string>& gone) = 0;

  // Called once at the end of an index run that wrote without an error:
  // whatever makes the index quick to search again after many writes.
  virtual void Settle() {}

  // Every page whose keys may hold `query`, in file and page order. An
  // index answers more pages than hold it, never fewer.
  virtual std::vector<CandidatePage> Candidates(const KeyQuery& query) = 0;
};

enum class ArchiveAccess {
  kRead,   // the archive must exist
  kWrite,  // made when it does not exist; one writer at a time
};

// Whether `db` names a PostgreSQL database rather than an SQLite file.
// Inline, so that kxview can choose the library that opens the archive
// without taking in the stores.
inline bool IsPostgresUri(const std::string& db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

// `db` as messages show it: a PostgreSQL URI without its password.
std::string ShownArchive(const std::string& db);

// Opens the archive `db`. Throws Error saying what went wrong and what to
// do: no such archive, not an archive, another writer at work, a server
// that cannot be reached.
std::unique_ptr<ArchiveStore> OpenArchive(const std::string& db, ArchiveAccess access);

}  // namespace kxv::viewer
