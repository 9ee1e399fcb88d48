/*
 * Reads one file for the index: it hashes the content and, unless size and hash match the stored
 * entry, lays the file out and collects the keys of its pages. StatFacts comes first, since
 * IndexFile adds only the hash to the facts it is given. The document draws into a PageKeySink,
 * which the loop empties after each batch.
 */
#include "viewer/archive/file_indexer.h"

#include <fmt/format.h>
#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "viewer/archive/page_keys.h"
#include "viewer/common/error.h"
#include "viewer/document/document.h"
#include "viewer/document/file_io.h"
#include "viewer/document/file_settings.h"

namespace kxv::viewer {

namespace {

// CRC-32 and Adler-32 of the content side by side: two fast checksums of
// different kinds, which a change rarely leaves both alike.
uint64_t ContentHash(InputFile& file) {
  std::vector<uint8_t> block(1u << 20);
  uint32_t crc = 0;
  // Adler-32 starts at 1 and CRC-32 at 0, so an empty file hashes to 1 << 32, or 4294967296.
  uint32_t adler = 1;
  for (uint32_t pos = 0; pos < file.size();) {
    const uint32_t n =
        file.ReadAt(pos, static_cast<uint32_t>(std::min<uint64_t>(block.size(), file.size() - pos)),
                    block.data());
    // Without this, a read of nothing would leave `pos` where it is and the loop would not end.
    if (n == 0) break;
    crc = libdeflate_crc32(crc, block.data(), n);
    adler = libdeflate_adler32(adler, block.data(), n);
    pos += n;
  }
  file.ThrowIfShrunk();
  return (static_cast<uint64_t>(adler) << 32) | crc;
}

}  // namespace

FileFacts StatFacts(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    throw Error(fmt::format("cannot look at '{}': {}", path, std::strerror(errno)));
  }
  FileFacts facts;
  facts.path = path;
  facts.size = static_cast<uint64_t>(st.st_size);
  facts.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  facts.inode = static_cast<uint64_t>(st.st_ino);
  return facts;
}

bool SameWithoutReading(const FileFacts& before, const FileFacts& now) {
  // The hash is left out because StatFacts does not fill it in.
  return before.size == now.size && before.mtime_ns == now.mtime_ns && before.inode == now.inode;
}

IndexedFile IndexFile(FileFacts facts, const LayoutSettings& asked, const StoredFile* before) {
  InputFile file(facts.path);
  facts.hash = ContentHash(file);
  IndexedFile entry;
  // Time and inode may differ here: a file that was only touched keeps its stored pages and gets
  // new facts.
  if (before != nullptr && before->facts.size == facts.size && before->facts.hash == facts.hash) {
    entry.facts = std::move(facts);
    entry.facts_only = true;
    return entry;
  }
  const FileSettings decided = SettingsForFile(file, asked);
  const LayoutSettings& settings = decided.settings;
  entry.reading = ReadingOf(decided);
  PageKeySink sink;
  Document document(file, settings, &sink);
  const uint32_t total = document.page_count();
  entry.pages.reserve(total);
  constexpr uint32_t kBatch = 64;
  for (uint32_t page = 0; page < total; page += kBatch) {
    // The last batch may be short: 150 pages are drawn as 64, 64 and 22.
    const uint32_t count = std::min(kBatch, total - page);
    document.Draw(page, count);
    std::vector<std::string> keys = sink.TakePages();
    // Keys are matched to pages by position below, so one page too few would give later pages the
    // wrong keys.
    if (sink.lost() || keys.size() != count) {
      throw Error(
          fmt::format("could not keep the text of the pages of '{}' for want of memory; "
                      "index it with fewer --jobs",
                      facts.path));
    }
    for (uint32_t i = 0; i < count; ++i) {
      entry.pages.push_back({document.Record(page + i).position, std::move(keys[i])});
    }
  }
  file.ThrowIfShrunk();
  // Moved only now, as the error above still needs the path.
  entry.facts = std::move(facts);
  return entry;
}

}  // namespace kxv::viewer
