#include "viewer/serve/served_document.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <utility>

#include "bdt/include/kxv/fit_sink.h"
#include "viewer/common/error.h"
#include "viewer/document/code_page_choice.h"
#include "viewer/document/file_settings.h"
#include "viewer/output/fit_report.h"
#include "viewer/precheck/search_precheck.h"

namespace kxv::viewer::serve {

namespace {

// An output that takes every call and draws nothing: behind a fitting sink
// it tells the scale of a page without making its picture.
class NoOutput final : public kxv::bdt::OutputSink {
 public:
  void EndPage() override { ++pages_; }
  bool Finish(std::string* /*error*/) override { return true; }
  std::vector<std::string> Files() const override { return {}; }
  uint32_t PagesEmitted() const override { return pages_; }

 private:
  uint32_t pages_ = 0;
};

std::unique_ptr<kxv::bdt::OutputSink> MakeNoOutput(const kxv::bdt::OutputOptions& /*options*/,
                                                   std::string* /*error*/) {
  return std::make_unique<NoOutput>();
}

// A sink draws many pages in a long-running server; it is made anew after
// this many, so that what it keeps of each page stays bounded.
constexpr uint32_t kPagesPerSink = 4096;

// A PDF is drawn this many pages per call, as kxview render does.
constexpr uint32_t kPdfBatch = 64;
// The PNG sinks a worker keeps, one per resolution.
constexpr std::size_t kMaxPngSinks = 3;

std::atomic<uint64_t> next_id{1};

// A byte of a word: an ASCII letter, digit or '_', or any byte of a
// character past ASCII (most of which are letters).
bool WordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) != 0 || c == '_';
}

// The run just before `k` on its line, touching it; null when there is
// none.
const TextRun* Touching(const std::vector<TextRun>& runs, std::size_t k, bool before) {
  const TextRun& r = runs[k];
  const std::size_t j = before ? k - 1 : k + 1;
  if ((before && k == 0) || j >= runs.size()) return nullptr;
  const TextRun& o = runs[j];
  if (std::abs(o.top - r.top) > 0.01) return nullptr;
  const double gap = before ? r.x - (o.x + o.width) : o.x - (r.x + r.width);
  return std::abs(gap) < 0.5 && !o.text.empty() ? &o : nullptr;
}

// Hits inside a longer word lose their highlight: a run of a hit is kept
// when what touches it on its line, before and after, is no word's byte.
void KeepWholeWords(std::vector<TextRun>& runs) {
  std::vector<bool> keep(runs.size());
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (!runs[k].highlighted) continue;
    const TextRun* before = Touching(runs, k, true);
    const TextRun* after = Touching(runs, k, false);
    keep[k] = !(before && !before->highlighted && WordByte(before->text.back())) &&
              !(after && !after->highlighted && WordByte(after->text.front()));
  }
  for (std::size_t k = 0; k < runs.size(); ++k)
    runs[k].highlighted = runs[k].highlighted && keep[k];
}

[[noreturn]] void ThrowChanged(const std::string& path) {
  throw Error(
      fmt::format("'{}' changed since it was scanned; reload it to see what it holds "
                  "now",
                  path));
}

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp s;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = static_cast<uint64_t>(st.st_size);
  s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  s.regular = S_ISREG(st.st_mode);
  return s;
}

Scan::Scan(const std::string& path, const ViewSettings& settings, uint64_t generation,
           const ScanObserver& observer)
    : path_(path), settings_(settings), generation_(generation) {
  paper_ = PaperFor(settings.paper, settings.landscape);
  // The stamp is taken first: a change during the scan then shows as one.
  const auto stamp = StampOf(path);
  if (!stamp) throw Error(fmt::format("cannot read '{}'; check that it exists", path));
  // Opening a FIFO would wait for a writer, and a folder has no pages.
  if (!stamp->regular) throw Error(fmt::format("'{}' is not a file; give a file to show", path));
  stamp_ = *stamp;
  file_ = std::make_unique<InputFile>(path);
  if (file_->device() != stamp_.device || file_->inode() != stamp_.inode ||
      file_->size() != stamp_.size) {
    ThrowChanged(path);
  }
  // Without a code page asked for, the file's bytes choose one, as kxview
  // render does; every worker then reads the file in the one chosen.
  settings_.layout = SettingsForFile(*file_, settings.layout).settings;
  document_ = std::make_unique<Document>(*file_, settings_.layout, nullptr, observer);
}

Scan::~Scan() = default;

uint32_t Scan::PageOfByte(uint32_t position) const {
  uint32_t low = 0;
  uint32_t high = page_count();
  while (high - low > 1) {
    const uint32_t mid = low + (high - low) / 2;
    if (Record(mid).position <= position) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

Worker::Worker(std::shared_ptr<const Scan> scan)
    : scan_(std::move(scan)),
      file_(scan_->path()),
      layer_(scan_->settings().layout.font_name.value_or("")) {
  if (file_.device() != scan_->stamp().device || file_.inode() != scan_->stamp().inode ||
      file_.size() != scan_->stamp().size) {
    ThrowChanged(scan_->path());
  }
  // The worker reads the scan's page records, shared, as every other
  // worker of the scan does.
  document_ = std::make_unique<Document>(scan_->document().ForThread(file_, &layer_));
}

Worker::~Worker() {
  // The document goes before the sinks its context draws into.
  document_.reset();
}

kxv::bdt::OutputOptions Worker::Options(kxv::bdt::OutputFormat format) {
  kxv::bdt::OutputOptions out;
  out.format = format;
  out.page_width_pt = scan_->paper().width_pt;
  out.page_height_pt = scan_->paper().height_pt;
  out.title = std::filesystem::path(scan_->path()).filename().string();
  out.face_name = scan_->settings().layout.font_name.value_or("");
  out.page_target = [this](uint32_t) { return kxv::bdt::OutputTarget::Memory(&page_bytes_); };
  // A sink here draws pages in any order, one at a time: the form it fits
  // is that of the page at hand, not of its n-th page.
  // What does not fit the paper is drawn smaller, or cut off, as render
  // would draw it.
  out.fit = scan_->settings().fit;
  // A page is one picture here, its text layer's runs where they are
  // measured, so lines are not wrapped and no page goes on over further
  // sheets: a page is drawn as small as its text needs.
  out.wrap = false;
  out.page_form = [this](uint32_t) { return FormOfPage(drawn_page_); };
  return out;
}

std::unique_ptr<kxv::bdt::OutputSink> Worker::OpenSink(const kxv::bdt::OutputOptions& options) {
  std::string error;
  auto sink = kxv::bdt::OpenOutput(options, &error);
  if (!sink) throw Error(error.empty() ? "cannot start the output" : error);
  return sink;
}

kxv::bdt::PageForm Worker::FormOfPage(uint32_t page) const {
  return kxv::viewer::FormOfPage(page, scan_->page_count(),
                                 [this](uint32_t k) { return scan_->Record(k); });
}

void Worker::ClearHighlight() {
  if (!highlight_set_) return;
  document_->SetHighlight(u"", false);
  highlight_set_ = false;
}

void Worker::Draw(uint32_t page, kxv::bdt::PageSink* target) {
  ClearHighlight();
  drawn_page_ = page;
  layer_.Clear();
  layer_.set_target(target);
  try {
    document_->Draw(page);
  } catch (...) {
    layer_.set_target(nullptr);
    throw;
  }
  layer_.set_target(nullptr);
}

std::string Worker::DrawSvg(uint32_t page) {
  if (svg_ && svg_->PagesEmitted() >= kPagesPerSink) svg_.reset();
  if (!svg_) svg_ = OpenSink(Options(kxv::bdt::OutputFormat::kSvg));
  Draw(page, svg_.get());
  return std::exchange(page_bytes_, std::string());
}

std::string Worker::DrawPng(uint32_t page, double dpi) {
  const int key = static_cast<int>(dpi);
  auto it = png_.find(key);
  if (it != png_.end() && it->second->PagesEmitted() >= kPagesPerSink) {
    png_.erase(it);
    it = png_.end();
  }
  if (it == png_.end()) {
    // A few resolutions are asked for (the page at some zooms, the
    // thumbnails); more than that are not kept.
    if (png_.size() >= kMaxPngSinks) png_.clear();
    kxv::bdt::OutputOptions o = Options(kxv::bdt::OutputFormat::kPng);
    o.dpi = key;
    it = png_.emplace(key, OpenSink(o)).first;
  }
  Draw(page, it->second.get());
  return std::exchange(page_bytes_, std::string());
}

std::vector<TextRun> Worker::Text(uint32_t page, const SearchQuery* query) {
  if (measure_ && measure_->PagesEmitted() >= kPagesPerSink) measure_.reset();
  if (!measure_) {
    std::string error;
    measure_ = kxv::bdt::MakeFitSink(Options(kxv::bdt::OutputFormat::kSvg), MakeNoOutput, &error);
    if (!measure_) throw Error(error.empty() ? "cannot set the page on the paper" : error);
  }
  if (query == nullptr) {
    Draw(page, measure_.get());
    return FittedRuns();
  }
  document_->SetSearch(query->text, query->ignore_case, query->ignore_accents);
  highlight_set_ = true;
  drawn_page_ = page;
  layer_.Clear();
  layer_.set_target(measure_.get());
  try {
    document_->Draw(page);
  } catch (...) {
    layer_.set_target(nullptr);
    throw;
  }
  layer_.set_target(nullptr);
  std::vector<TextRun> runs = FittedRuns();
  if (query->whole_words) KeepWholeWords(runs);
  return runs;
}

std::vector<TextRun> Worker::FittedRuns() const {
  std::vector<TextRun> runs = layer_.runs();
  const double scale = measure_->LastPageScale();
  if (scale == 1) return runs;
  for (TextRun& r : runs) {
    r.x *= scale;
    r.top *= scale;
    r.width *= scale;
    r.height *= scale;
    r.baseline *= scale;
  }
  return runs;
}

std::optional<Hit> Worker::FindNext(uint32_t from, const SearchQuery& query) {
  for (;;) {
    std::optional<Hit> hit = FindAny(from, query);
    if (!hit || !query.whole_words) return hit;
    const std::vector<TextRun> runs = Text(hit->page, &query);
    if (std::any_of(runs.begin(), runs.end(), [](const TextRun& r) { return r.highlighted; })) {
      return hit;
    }
    from = hit->page + 1;
  }
}

std::optional<Hit> Worker::FindAny(uint32_t from, const SearchQuery& query) {
  if (from >= scan_->page_count()) return std::nullopt;
  uint32_t start = from;
  if (PrecheckEnabled()) {
    // The file's bytes tell where the first hit can begin at the earliest;
    // the walk begins on the page before the one that holds that byte,
    // as a hit may begin on the page before its bytes' first record.
    const auto first_possible =
        FirstPossibleHit(file_, scan_->settings().layout, query.text, query.ignore_case,
                         query.ignore_accents, scan_->Record(from).position);
    if (!first_possible) return std::nullopt;
    const uint32_t page = scan_->PageOfByte(*first_possible);
    start = page > from ? page - 1 : from;
  }
  highlight_set_ = true;
  return document_->FindNext(start, query.text, query.ignore_case, query.ignore_accents);
}

// The walk only goes forward: the pages before `before` are tried in
// spans that double, from the nearest on, until one holds a hit; then the
// walk goes on from hit to hit up to `before`.
std::optional<Hit> Worker::FindPrevious(uint32_t before, const SearchQuery& query) {
  before = std::min(before, scan_->page_count());
  uint32_t span = 1;
  uint32_t low = before;
  while (low > 0) {
    low = low > span ? low - span : 0;
    span *= 2;
    std::optional<Hit> hit = FindNext(low, query);
    if (!hit || hit->page >= before) continue;
    for (;;) {
      std::optional<Hit> next = FindNext(hit->page + 1, query);
      if (!next || next->page >= before) return hit;
      hit = next;
    }
  }
  return std::nullopt;
}

std::unique_ptr<MemoryFile> Worker::DrawPdf(uint32_t first, uint32_t count,
                                            const std::function<bool()>& cancelled) {
  auto out = std::make_unique<MemoryFile>();
  kxv::bdt::OutputOptions o = Options(kxv::bdt::OutputFormat::kPdf);
  o.target = kxv::bdt::OutputTarget::Descriptor(out->fd(), out->path());
  o.page_form = [this, first](uint32_t n) { return FormOfPage(first + n); };
  // Labelled by the printer's numbers, as render's --pages labels them.
  o.page_number = [first](uint32_t n) { return first + n + 1; };
  const std::unique_ptr<kxv::bdt::OutputSink> sink = OpenSink(o);
  ClearHighlight();
  layer_.set_target(sink.get());
  try {
    for (uint32_t done = 0; done < count;) {
      if (cancelled()) {
        layer_.set_target(nullptr);
        layer_.Clear();
        return nullptr;
      }
      const uint32_t n = std::min(kPdfBatch, count - done);
      layer_.Clear();
      document_->Draw(first + done, n);
      done += n;
    }
  } catch (...) {
    layer_.set_target(nullptr);
    throw;
  }
  layer_.set_target(nullptr);
  layer_.Clear();
  std::string error;
  if (!sink->Finish(&error)) throw Error(error.empty() ? "cannot write the PDF" : error);
  return out;
}

const char* ScanStateName(ScanState state) {
  switch (state) {
    case ScanState::kWaiting:
      return "waiting";
    case ScanState::kScanning:
      return "scanning";
    case ScanState::kReady:
      return "ready";
    case ScanState::kFailed:
      return "failed";
  }
  return "failed";
}

ServedDocument::ServedDocument(std::string path, const ViewSettings& settings)
    : path_(std::move(path)), id_(next_id.fetch_add(1)), first_settings_(settings) {
  current_ = std::make_shared<const Scan>(path_, settings, 1);
}

ServedDocument::ServedDocument(std::string path, const ViewSettings& settings, Later)
    : path_(std::move(path)),
      id_(next_id.fetch_add(1)),
      first_settings_(settings),
      state_(ScanState::kWaiting) {
  // What the command line got wrong is told at once, not in the page.
  const auto stamp = StampOf(path_);
  if (!stamp) throw Error(fmt::format("cannot read '{}'; check that it exists", path_));
  if (!stamp->regular) throw Error(fmt::format("'{}' is not a file; give a file to show", path_));
  const InputFile readable(path_);
  file_size_ = total_bytes_ = readable.size();
}

void ServedDocument::ScanFirst() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (state_ != ScanState::kWaiting) return;
    state_ = ScanState::kScanning;
  }
  const std::lock_guard<std::mutex> one(rescan_lock_);
  const ScanObserver observer = [this](const ScanProgress& p) {
    scanned_bytes_.store(p.bytes, std::memory_order_relaxed);
    total_bytes_.store(p.total, std::memory_order_relaxed);
    scanned_pages_.store(p.pages, std::memory_order_relaxed);
    return !stop_.load(std::memory_order_relaxed);
  };
  std::shared_ptr<const Scan> scan;
  std::string error;
  try {
    if (stop_) throw Error("the server stopped before the scan began");
    scan = std::make_shared<const Scan>(path_, first_settings_, 1, observer);
  } catch (const std::bad_alloc&) {
    error = "not enough memory to scan the file; close other programs and reload it";
  } catch (const std::exception& e) {
    error = e.what();
  }
  const std::lock_guard<std::mutex> hold(lock_);
  if (scan) {
    current_ = std::move(scan);
    state_ = ScanState::kReady;
  } else {
    error_ = std::move(error);
    state_ = ScanState::kFailed;
  }
}

void ServedDocument::StopScan() { stop_ = true; }

ScanStatus ServedDocument::status() const {
  ScanStatus s;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    s.state = state_;
    s.error = error_;
    if (current_) {
      s.size = s.bytes = s.total = current_->file_size();
      s.pages = current_->page_count();
      return s;
    }
  }
  s.size = file_size_;
  s.bytes = scanned_bytes_.load(std::memory_order_relaxed);
  s.total = total_bytes_.load(std::memory_order_relaxed);
  s.pages = scanned_pages_.load(std::memory_order_relaxed);
  return s;
}

std::shared_ptr<const Scan> ServedDocument::current() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return current_;
}

std::shared_ptr<const Scan> ServedDocument::Rescan(const ViewSettings& settings) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (state_ == ScanState::kWaiting || state_ == ScanState::kScanning) {
      throw Error(fmt::format("'{}' is still being scanned; wait until it is shown",
                              std::filesystem::path(path_).filename().string()));
    }
  }
  const std::lock_guard<std::mutex> one(rescan_lock_);
  const std::shared_ptr<const Scan> old = current();
  const uint64_t generation = old ? old->generation() + 1 : 1;
  std::shared_ptr<const Scan> scan;
  try {
    scan = std::make_shared<const Scan>(path_, settings, generation);
  } catch (const Error& e) {
    if (!old) {
      const std::lock_guard<std::mutex> hold(lock_);
      error_ = e.what();
    }
    throw;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  current_ = scan;
  state_ = ScanState::kReady;
  error_.clear();
  return scan;
}

bool ServedDocument::Changed() const {
  const std::shared_ptr<const Scan> scan = current();
  if (!scan) return false;
  const auto now = StampOf(path_);
  return !now || !(*now == scan->stamp());
}

Worker& ServedDocument::WorkerHere() {
  // Ids are never reused, so a worker of a document gone is never taken
  // for one of another; it goes with its thread.
  thread_local std::unordered_map<uint64_t, std::unique_ptr<Worker>> workers;
  const std::shared_ptr<const Scan> scan = current();
  if (!scan) throw Error("the document has not been scanned yet");
  std::unique_ptr<Worker>& worker = workers[id_];
  if (!worker || worker->scan() != scan) {
    worker.reset();
    worker = std::make_unique<Worker>(scan);
  }
  return *worker;
}

}  // namespace kxv::viewer::serve
