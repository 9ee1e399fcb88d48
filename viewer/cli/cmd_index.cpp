// kxview index PATH... --db ARCHIVE: the files of the paths laid out
// into pages and each page's keys put into the archive, several files at
// once on threads; only what changed since the last run, and the
// archive's files under the paths that are gone are dropped. Entries are
// written a batch of files per transaction, so that a run cut short
// leaves the archive as the last batch left it.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "viewer/archive/archive_layout.h"
#include "viewer/archive/archive_store.h"
#include "viewer/archive/file_indexer.h"
#include "viewer/archive/unit_keys.h"
#include "viewer/cli/batch_list.h"
#include "viewer/cli/commands.h"
#include "viewer/common/error.h"
#include "viewer/common/progress.h"
#include "viewer/common/shown_text.h"

namespace kxv::viewer {

namespace {

// A batch is written when it holds this many files or this many bytes of
// keys, whichever comes first.
constexpr std::size_t kBatchFiles = 256;
constexpr std::size_t kBatchBytes = 64u << 20;

std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return p.lexically_normal().string();
}

// Whether `path` is `root` or lies under it.
bool Under(const std::string& path, const std::string& root) {
  if (path == root) return true;
  const std::string folder = root.ends_with('/') ? root : root + "/";
  return path.starts_with(folder);
}

struct Failure {
  std::string path;
  std::string message;
};

// The files the paths name, absolute, each once, in name order; a path
// that is neither a file nor a folder fails.
std::vector<std::string> Walk(const IndexOptions& o, std::vector<Failure>& failures) {
  std::vector<std::string> files;
  for (const std::string& given : o.paths) {
    std::error_code ec;
    const auto status = std::filesystem::status(given, ec);
    if (std::filesystem::is_directory(status)) {
      try {
        for (const BatchItem& item : ListFolder(given, o.include, o.exclude)) {
          files.push_back(Absolute(item.input));
        }
      } catch (const Error& e) {
        failures.push_back({Absolute(given), e.what()});
      }
    } else if (std::filesystem::is_regular_file(status)) {
      files.push_back(Absolute(given));
    } else {
      failures.push_back({Absolute(given), fmt::format("'{}' is neither a file nor a folder; "
                                                       "give files and folders to index",
                                                       given)});
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// The entries the workers made, waiting to be written.
class Done {
 public:
  void Put(IndexedFile entry, std::size_t limit_bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return bytes_ < limit_bytes || entries_.empty(); });
    bytes_ += Bytes(entry);
    entries_.push_back(std::move(entry));
    ready_.notify_one();
  }
  void Fail(Failure f) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back(std::move(f));
    ready_.notify_one();
  }
  void WorkerEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++ended_;
    ready_.notify_one();
  }
  // Waits a little for entries; answers those there are, the failures
  // since the last call, and whether every worker has ended.
  bool Take(std::vector<IndexedFile>& entries, std::vector<Failure>& failures, unsigned workers) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, std::chrono::milliseconds(200), [&] {
      return entries_.size() >= kBatchFiles || bytes_ >= kBatchBytes || ended_ == workers;
    });
    for (IndexedFile& e : entries_) entries.push_back(std::move(e));
    entries_.clear();
    bytes_ = 0;
    for (Failure& f : failures_) failures.push_back(std::move(f));
    failures_.clear();
    room_.notify_all();
    return ended_ == workers;
  }

 private:
  static std::size_t Bytes(const IndexedFile& e) {
    std::size_t n = 0;
    for (const IndexedPage& p : e.pages) n += p.keys.size();
    return n;
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<IndexedFile> entries_;
  std::vector<Failure> failures_;
  std::size_t bytes_ = 0;
  unsigned ended_ = 0;
};

}  // namespace

int RunIndex(const IndexOptions& o, const LayoutSettings& asked) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<ArchiveStore> store = OpenArchive(o.db, ArchiveAccess::kWrite);
  const std::string layout = LayoutText(asked);
  const std::optional<std::string> kept = store->Setting("layout");
  if (!kept) {
    store->SetSetting("layout", layout);
    store->SetSetting("unit_keys", UnitKeys::Get().Text());
  } else if (*kept != layout) {
    throw Error(
        fmt::format("the archive '{}' was made with other layout settings ({}); index "
                    "into it with those, or into a new archive",
                    ShownArchive(o.db), *kept));
  }
  const LayoutSettings settings = WithArchiveLayout(asked, *store->Setting("layout"));

  std::vector<Failure> failures;
  const std::vector<std::string> all = Walk(o, failures);
  std::vector<std::string> files = all;
  std::vector<std::string> roots;
  for (const std::string& p : o.paths) roots.push_back(Absolute(p));
  Shard shard;
  if (!o.shard.empty()) {
    shard = ParseShard(o.shard);
    files = {};
    for (std::size_t i = shard.index; i < all.size(); i += shard.count) files.push_back(all[i]);
  }

  // What the archive holds now, and which of its files under the paths
  // are gone. The shards of one job share the archive: only the first
  // drops files, the others would take each other's for gone.
  std::map<std::string, StoredFile> before;
  for (StoredFile& f : store->Files()) before.emplace(f.facts.path, std::move(f));
  std::vector<std::string> gone;
  if (shard.index == 0) {
    for (const auto& entry : before) {
      const std::string& path = entry.first;
      // A path that could not be walked takes nothing of the archive away.
      const bool unwalked = std::any_of(failures.begin(), failures.end(),
                                        [&](const Failure& f) { return Under(path, f.path); });
      const bool under = std::any_of(roots.begin(), roots.end(),
                                     [&](const std::string& r) { return Under(path, r); });
      if (unwalked) continue;
      if (under && !std::binary_search(all.begin(), all.end(), path)) gone.push_back(path);
    }
  }

  // The files whose facts tell that they changed, or that are new.
  std::vector<FileFacts> todo;
  std::size_t unchanged = 0;
  for (const std::string& path : files) {
    try {
      FileFacts facts = StatFacts(path);
      const auto it = before.find(path);
      if (it != before.end() && SameWithoutReading(it->second.facts, facts)) {
        ++unchanged;
        continue;
      }
      todo.push_back(std::move(facts));
    } catch (const Error& e) {
      failures.push_back({path, e.what()});
    }
  }

  unsigned workers = o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  workers =
      static_cast<unsigned>(std::min<std::size_t>(workers, std::max<std::size_t>(1, todo.size())));
  LayoutSettings quiet = settings;
  quiet.quiet = true;  // one progress line for the run, none for each file
  Done done;
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < todo.size(); i = next++) {
        const auto it = before.find(todo[i].path);
        try {
          done.Put(IndexFile(todo[i], quiet, it == before.end() ? nullptr : &it->second),
                   2 * kBatchBytes);
        } catch (const std::exception& e) {
          done.Fail({todo[i].path, e.what()});
        }
      }
      done.WorkerEnded();
    });
  }

  FilesProgress progress("indexing", todo.size(), settings.quiet);
  std::size_t indexed = 0;
  std::size_t touched = 0;
  uint64_t pages = 0;
  uint64_t bytes = 0;
  std::vector<IndexedFile> batch;
  std::vector<Failure> failed;
  bool ended = false;
  std::string write_error;
  while (!ended) {
    ended = done.Take(batch, failed, workers);
    // A file that failed loses its old entry: its pages no longer tell
    // what it holds.
    std::vector<std::string> dropped;
    for (Failure& f : failed) {
      if (before.count(f.path) != 0) dropped.push_back(f.path);
      progress.Done(0);
      failures.push_back(std::move(f));
    }
    failed.clear();
    if (!batch.empty() || !dropped.empty() || (ended && !gone.empty())) {
      if (ended) dropped.insert(dropped.end(), gone.begin(), gone.end());
      if (write_error.empty()) {
        try {
          store->Write(batch, dropped);
        } catch (const Error& e) {
          write_error = e.what();
        }
      }
      for (const IndexedFile& f : batch) {
        (f.facts_only ? touched : indexed) += 1;
        pages += f.pages.size();
        bytes += f.facts.size;
        progress.Done(f.facts.size);
      }
      batch.clear();
    }
    progress.Tick();
  }
  for (std::thread& t : threads) t.join();
  if (!write_error.empty()) throw Error(write_error);
  store->Settle();

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s\n", fmt::format("{} indexed ({} pages, {:.1f} MB), {} touched, {} unchanged, "
                                  "{} removed, {} failed, in {:.1f} s",
                                  indexed, pages, static_cast<double>(bytes) / 1e6, touched,
                                  unchanged, gone.size(), failures.size(), seconds)
                          .c_str());
  for (const Failure& f : failures) {
    std::fprintf(stderr, "kxview: %s: %s\n", ShownText(f.path).c_str(),
                 ShownText(f.message).c_str());
  }
  if (!failures.empty()) {
    std::fprintf(stderr,
                 "kxview: %zu file%s could not be indexed (above); the others are in the "
                 "archive\n",
                 failures.size(), failures.size() == 1 ? "" : "s");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace kxv::viewer
