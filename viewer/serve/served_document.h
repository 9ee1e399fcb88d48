// The documents the server shows: each file scanned once per setting, and
// for every thread that answers requests a worker made from that scan,
// which draws pages into memory and finds hits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "bdt/include/kxv/text_layer_sink.h"
#include "viewer/common/units.h"
#include "viewer/document/document.h"
#include "viewer/document/file_io.h"
#include "viewer/document/settings.h"
#include "viewer/serve/memory_file.h"

namespace kxv::viewer::serve {

using kxv::bdt::TextLayerSink;
using kxv::bdt::TextRun;

// What the reader may change while the document is shown, and how its
// pages are fitted to the paper and drawn as pictures, which the command
// decides (ResolvePaperSettings, as render's).
struct ViewSettings {
  LayoutSettings layout;
  std::string paper = "letter";
  bool landscape = false;
  kxv::bdt::FitMode fit = kxv::bdt::FitMode::kAuto;
  double dpi = 150;  // of a picture whose request asks for none
};

// What tells that a file is no longer what was scanned.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  // Changed by every write, and not to be set back as the mtime can be.
  int64_t ctime_ns = 0;
  bool regular = true;  // a file, not a folder, a FIFO or a device
  bool operator==(const FileStamp&) const = default;
};

// The stamp of `path` now; nothing when it cannot be read.
std::optional<FileStamp> StampOf(const std::string& path);

// One scan of one file under one setting. Nothing in it changes once it
// is made, so every thread may read it.
class Scan {
 public:
  // Throws Error. `observer`, when given, is told how far the scan has
  // come (see Document).
  Scan(const std::string& path, const ViewSettings& settings, uint64_t generation,
       const ScanObserver& observer = {});
  ~Scan();

  const std::string& path() const { return path_; }
  const ViewSettings& settings() const { return settings_; }
  uint64_t generation() const { return generation_; }
  uint32_t page_count() const { return document_->page_count(); }
  uint32_t file_size() const { return file_->size(); }
  ByteOrderMark bom() const { return file_->bom(); }
  const FileStamp& stamp() const { return stamp_; }
  PaperSize paper() const { return paper_; }
  PrinterState Record(uint32_t page) const { return document_->Record(page); }
  // The file's byte at the filter's position `pos` (they differ for files
  // cut into records).
  uint32_t FileOffset(uint32_t pos) const { return file_->FileOffset(pos); }
  const Document& document() const { return *document_; }
  // The page that holds byte `position`: the last whose record begins at
  // or before it.
  uint32_t PageOfByte(uint32_t position) const;

 private:
  std::string path_;
  ViewSettings settings_;
  uint64_t generation_;
  FileStamp stamp_;
  PaperSize paper_;
  std::unique_ptr<InputFile> file_;
  std::unique_ptr<Document> document_;
};

// A search as the reader asks for it.
struct SearchQuery {
  std::u16string text;
  bool ignore_case = false;
  bool ignore_accents = false;
  // Only hits with no letter or digit just before or after them.
  bool whole_words = false;
};

// One thread's document over a scan, with sinks that draw into memory. Not
// to be shared between threads: the drawing library's fonts belong to the
// thread that made them.
class Worker {
 public:
  explicit Worker(std::shared_ptr<const Scan> scan);
  ~Worker();

  const std::shared_ptr<const Scan>& scan() const { return scan_; }

  std::string DrawSvg(uint32_t page);
  std::string DrawPng(uint32_t page, double dpi);
  // The runs of `page`; those of the query's hits marked as highlighted
  // when a query is given.
  std::vector<TextRun> Text(uint32_t page, const SearchQuery* query);
  // The first hit at or after the start of `from` (with whole words, the
  // first page that holds one; its offset may be of another hit on it).
  std::optional<Hit> FindNext(uint32_t from, const SearchQuery& query);
  // The last page before `before` that holds a hit, with its first hit.
  std::optional<Hit> FindPrevious(uint32_t before, const SearchQuery& query);
  // `count` pages from `first` as one PDF, in a file of the temporary
  // folder; nothing once `cancelled` answers true (asked between pieces
  // of a few dozen pages).
  std::unique_ptr<MemoryFile> DrawPdf(uint32_t first, uint32_t count,
                                      const std::function<bool()>& cancelled);

 private:
  kxv::bdt::OutputOptions Options(kxv::bdt::OutputFormat format);
  std::unique_ptr<kxv::bdt::OutputSink> OpenSink(const kxv::bdt::OutputOptions& options);
  // Draws `page` through the text layer into `target` with no highlight.
  void Draw(uint32_t page, kxv::bdt::PageSink* target);
  void ClearHighlight();
  kxv::bdt::PageForm FormOfPage(uint32_t page) const;
  // The first hit at or after `from`, whole word or not.
  std::optional<Hit> FindAny(uint32_t from, const SearchQuery& query);
  // The runs of the page just drawn into measure_, at the scale that
  // fitted the page to the paper, as its pictures are drawn.
  std::vector<TextRun> FittedRuns() const;

  std::shared_ptr<const Scan> scan_;
  InputFile file_;
  TextLayerSink layer_;
  std::unique_ptr<Document> document_;
  std::string page_bytes_;  // the picture of the page drawn last
  std::unique_ptr<kxv::bdt::OutputSink> svg_;
  std::map<int, std::unique_ptr<kxv::bdt::OutputSink>> png_;  // by dots per inch
  // Sets pages on the paper as the pictures' sinks do and draws nothing.
  std::unique_ptr<kxv::bdt::OutputSink> measure_;
  bool highlight_set_ = false;
  uint32_t drawn_page_ = 0;  // the page being drawn, whose form the sinks fit to the paper
};

// Where the first scan of a served document stands.
enum class ScanState { kWaiting, kScanning, kReady, kFailed };
// "waiting", "scanning", "ready", "failed".
const char* ScanStateName(ScanState state);

struct ScanStatus {
  ScanState state = ScanState::kWaiting;
  uint64_t size = 0;   // of the file
  uint64_t bytes = 0;  // scanned so far, of `total` (the file as the filter reads it)
  uint64_t total = 0;
  uint32_t pages = 0;  // begun so far; all of them once ready
  std::string error;   // why it failed
};

// One file named on the command line.
class ServedDocument {
 public:
  // Scans the file. Throws Error.
  ServedDocument(std::string path, const ViewSettings& settings);
  // Scans the file later, with ScanFirst, so that the server may answer
  // meanwhile; throws Error now when it is not a file that can be read.
  struct Later {};
  ServedDocument(std::string path, const ViewSettings& settings, Later);

  const std::string& path() const { return path_; }
  // What the first scan was asked to read the file with.
  const ViewSettings& first_settings() const { return first_settings_; }
  // Null until the first scan has ended well.
  std::shared_ptr<const Scan> current() const;
  // The first scan of a document made Later, on the calling thread; it
  // tells its progress to status() as it goes. Its failure is kept for
  // status(), not thrown. Does nothing once it has begun.
  void ScanFirst();
  // Ends a first scan under way (or not begun) as failed, soon.
  void StopScan();
  ScanStatus status() const;
  // Scans again under `settings` (after the file changed, or for other
  // settings) and answers the new scan; the old one stays when this
  // throws Error. A first scan that failed is tried again; one that has
  // not ended is not waited for (Error).
  std::shared_ptr<const Scan> Rescan(const ViewSettings& settings);
  // The file is no longer what the current scan read (never before the
  // first scan has ended).
  bool Changed() const;
  // This thread's worker for the current scan, made when needed. Only
  // once current() is not null.
  Worker& WorkerHere();

 private:
  std::string path_;
  uint64_t id_;
  ViewSettings first_settings_;  // of the first scan
  mutable std::mutex lock_;
  std::shared_ptr<const Scan> current_;
  ScanState state_ = ScanState::kReady;
  std::string error_;
  // The first scan's progress, written by its thread between blocks.
  uint64_t file_size_ = 0;
  std::atomic<uint64_t> scanned_bytes_{0};
  std::atomic<uint64_t> total_bytes_{0};  // as the filter reads the file
  std::atomic<uint32_t> scanned_pages_{0};
  std::atomic<bool> stop_{false};
  std::mutex rescan_lock_;  // one scan at a time
};

}  // namespace kxv::viewer::serve
