#include "viewer/document/document.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "bdt/include/kxv/bdt_host.h"
#include "host/emulation.h"
#include "host/flt_base.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "host/page_state.h"
#include "host/printer_state.h"
#include "viewer/common/error.h"
#include "viewer/common/utf.h"
#include "viewer/document/bdt_context.h"
#include "viewer/document/carriage_control.h"
#include "viewer/document/code_page_choice.h"
#include "viewer/document/emulation.h"
#include "viewer/document/filter_loader.h"
#include "viewer/document/hit_offset.h"
#include "viewer/document/line_ends.h"
#include "viewer/document/memory_budget.h"
#include "wser/wser_host.h"

namespace kxv {

using viewer::ByteReader;
using viewer::Error;
using viewer::InputFile;
using viewer::LayoutSettings;

namespace {

// The empty name the host gives a record it stores back.
const char kNoName[1] = "";

// Stores `state` as the record of `page` in `list`, in the host's form.
void PutRecord(HList list, uint32_t page, const PrinterState& state) {
  const PageState record = kxv::ToPageState(state);
  LISTUpdateEntry(list, page, kNoName, &record, sizeof record);
}

void Apply(FltBase& flt, const LayoutSettings& s, uint16_t code_page) {
  flt.SetCodePage(code_page);
  flt.SetFontId(s.font_id.value_or(0));
  if (s.font_name) {
    auto units = viewer::Utf8ToUtf16(*s.font_name);
    if (!units) throw Error("the font name is not valid UTF-8; give it in UTF-8");
    flt.SetFontName(units->c_str());
  }
  if (s.point_size) flt.SetPointSize(*s.point_size);
  if (s.lines_per_inch) flt.SetLinesPerInch(*s.lines_per_inch);
  if (s.lines_per_page) flt.SetLinesPerPage(*s.lines_per_page);
  if (s.margin_left) flt.SetMarginLeft(*s.margin_left);
  if (s.margin_top) flt.SetMarginTop(*s.margin_top);
}

// The ranges of indexes that `pages` covers, runs of pages joined.
std::vector<wser::IndexRange> RangesOf(std::span<const uint32_t> pages) {
  std::vector<uint32_t> sorted(pages.begin(), pages.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<wser::IndexRange> ranges;
  for (uint32_t page : sorted) {
    if (!ranges.empty() && page <= ranges.back().end) {
      ranges.back().end = std::max(ranges.back().end, page + 1);
    } else {
      ranges.push_back({page, page + 1});
    }
  }
  return ranges;
}

}  // namespace

// One filter object over one file, with its contexts.
struct Document::Impl {
  // Opens the file; scans it, or reads the records of `scanned`.
  Impl(InputFile& file, const LayoutSettings& settings, bdt::PageSink* sink, const Impl* scanned,
       std::span<const uint32_t> pages, ScanObserver observer = {});
  ~Impl() { Release(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void Open(const Impl* scanned, std::span<const uint32_t> pages);
  void Scan();
  void ShareRecords(const Impl& scanned, std::span<const uint32_t> pages);
  void Release();
  HList PageList() const;
  PrinterState Record(uint32_t page) const;
  void Draw(uint32_t first_page, uint32_t count);
  void SetSink(bdt::PageSink* sink);
  void SetHighlight(const std::u16string& text, bool ignore_case);
  std::optional<Hit> FindNext(uint32_t first_page, const std::u16string& text, bool ignore_case,
                              bool ignore_accents);
  void SetSearch(const std::u16string& text, bool ignore_case, bool ignore_accents);
  uint32_t HitOffset(uint32_t page, const std::u16string& text);
  std::vector<uint32_t> PageHitOffsets(uint32_t page, std::size_t count, const std::u16string& text,
                                       bool ignore_case, bool ignore_accents);
  // Throws Error when the file could not be read as it was.
  void CheckFile() const { file_.ThrowIfFailed(); }

  InputFile& file_;
  const LayoutSettings settings_;
  bdt::PageSink* sink_;
  ScanObserver observer_;  // of the scan, if any
  viewer::FilterLibrary library_;
  HSess sess_ = nullptr;
  HBdt bdt_ = nullptr;
  FltBase* flt_ = nullptr;
  uint16_t code_page_ = 0;       // of the settings: for a file without a mark
  uint16_t file_code_page_ = 0;  // the one the file is decoded with
  uint32_t page_count_ = 0;
  uint64_t budget_ = 0;  // bytes the page records may take
  uint64_t undecodable_ = 0;
  viewer::EmulationChoice emulation_;
  // The scan's records, read by this document and every one made from it.
  std::shared_ptr<const wser::ListRecords> records_;
  std::u16string highlight_;
  std::vector<std::string> messages_;  // shown to the user by the filter
};

Document::Impl::Impl(InputFile& file, const LayoutSettings& settings, bdt::PageSink* sink,
                     const Impl* scanned, std::span<const uint32_t> pages, ScanObserver observer)
    : file_(file), settings_(settings), sink_(sink), observer_(std::move(observer)) {
  try {
    Open(scanned, pages);
  } catch (...) {
    Release();
    throw;
  }
}

void Document::Impl::Open(const Impl* scanned, std::span<const uint32_t> pages) {
  const LayoutSettings& settings = settings_;
  code_page_ = viewer::EffectiveCodePage(settings);
  file_code_page_ = viewer::FileCodePage(file_, settings);
  budget_ = viewer::MemoryBudget(settings.max_memory);
  wser::SetListStorageLimit(static_cast<std::size_t>(budget_));
  struct stat trace_st {};
  if (!settings.trace_path.empty() && ::stat(settings.trace_path.c_str(), &trace_st) == 0 &&
      trace_st.st_dev == file_.device() && trace_st.st_ino == file_.inode()) {
    throw Error(fmt::format("'{}' is the input itself; give the trace another name with --trace",
                            settings.trace_path));
  }
  // The file of a document for another thread reads its CRs as the
  // scanned one does.
  if (scanned != nullptr && !file_.line_ends_decided()) {
    file_.set_cr_line_ends(scanned->file_.cr_line_ends(), scanned->file_.cr_unit());
  }
  viewer::DecideLineEnds(file_, settings);
  if (scanned != nullptr && !file_.carriage_control_decided()) {
    file_.set_asa_carriage_control(scanned->file_.asa_carriage_control());
  }
  viewer::DecideCarriageControl(file_, settings);
  if (scanned == nullptr && !settings.trace_path.empty() &&
      !wser::TraceToFile(settings.trace_path)) {
    throw Error(
        fmt::format("cannot write the trace to '{}'; check that its folder exists and is writable",
                    settings.trace_path));
  }
  sess_ = wser::CreateSession();
  wser::SetMessageSink(sess_,
                       [this](uint32_t, const std::string& text) { messages_.push_back(text); });
  bdt::ContextSettings context = viewer::ContextSettingsFor(code_page_, settings);
  context.carriage_control = file_.asa_carriage_control() ? kBdtCarriageAsa : kBdtCarriageNone;
  bdt_ = bdt::CreateContext(sink_, context);
  flt_ = library_.factory()(file_.file_number(), bdt_, sess_, file_.io());
  if (flt_ == nullptr) {
    throw Error("not enough memory to make the filter; close other programs and try again");
  }
  Apply(*flt_, settings, code_page_);
  // A document for another thread speaks the command set of the scanned one.
  emulation_ = scanned != nullptr ? scanned->emulation_
                                  : viewer::ChooseEmulation(file_, settings,
                                                            viewer::FileCodePage(file_, settings));
  flt_->SetEmulation(emulation_.emulation);
  // The ESC/P printer's form is 11 inches long unless the settings say
  // otherwise: 66 lines at its 1/6 inch.
  if (IsEscp(emulation_.emulation) && !settings.lines_per_page) {
    flt_->SetLinesPerPage(kEscpFormLines);
  }
  if (flt_->OpenFile(0) != 1) {
    CheckFile();
    throw Error(messages_.empty() ? fmt::format("the filter could not open '{}'", file_.path())
                                  : messages_.front());
  }
  CheckFile();
  // Each CvtFile draws one page and each Search walks one page.
  bdt::SetPageEndAnswers(bdt_, {}, 0);
  if (scanned != nullptr) {
    ShareRecords(*scanned, pages);
  } else {
    Scan();
  }
}

void Document::Impl::Scan() {
  const uint64_t undecodable_before = bdt::UndecodableCount(bdt_);
  // Once a page's record could not be kept, the scan cannot succeed: it
  // ends there, not at the end of a file that may have gigabytes to go.
  bool cut = false;
  uint64_t read_when_cut = 0;
  // The observer, told between blocks, may stop the scan as a cut does.
  bool stopped = false;
  uint64_t next_report = 0;
  file_.set_read_gate([this, &cut, &read_when_cut, &stopped, &next_report] {
    if (!cut && wser::ListRefusedRecord(PageList())) {
      cut = true;
      read_when_cut = file_.filter_position();
    }
    const uint64_t at = file_.filter_position();
    if (observer_ && !cut && !stopped && at >= next_report) {
      next_report = at + kScanProgressStep;
      const ScanProgress progress{.bytes = at,
                                  .total = file_.filter_size(),
                                  .pages = static_cast<uint32_t>(wser::ListCount(PageList()))};
      stopped = !observer_(progress);
    }
    return !cut && !stopped;
  });
  struct Ungate {
    InputFile& file;
    ~Ungate() { file.set_read_gate({}); }
  } ungate{file_};
  flt_->ScnFile();
  file_.set_read_gate({});
  if (stopped) throw Error("the scan was stopped before the end of the file");
  if (cut) {
    uint32_t ignored = 0;
    const uint64_t seen = flt_->GetPos(0, &ignored);
    // The pages of the whole file, at the rate of those seen so far.
    const uint64_t estimate =
        read_when_cut == 0 ? seen : std::max<uint64_t>(seen, seen * file_.size() / read_when_cut);
    throw Error(viewer::RecordsDoNotFitMessage(estimate, budget_, read_when_cut < file_.size()));
  }
  CheckFile();
  // The scan decodes every byte of the file once.
  undecodable_ = bdt::UndecodableCount(bdt_) - undecodable_before;
  uint32_t ignored = 0;
  page_count_ = flt_->GetPos(0, &ignored);
  if (PageList() == nullptr || page_count_ == 0) {
    throw Error("the filter kept no page records (memory may be short); try again");
  }
  // A record that could not be stored leaves its page, and every page
  // after it, without one: the last tells.
  if (LISTGet(PageList(), page_count_ - 1) == nullptr) {
    throw Error(viewer::RecordsDoNotFitMessage(page_count_, budget_));
  }
  // From here on the records are read, never changed: what drawing and
  // searching store again is kept apart by the list.
  records_ = wser::FreezeListRecords(PageList());
}

// The records are all that the scan leaves for later operations: every
// one of them begins with SetPos, which replaces the printer state, the
// page number and the reader's position with those of a record. So the
// filter's state after the scan (at the end of the file) need not be made.
void Document::Impl::ShareRecords(const Impl& scanned, std::span<const uint32_t> pages) {
  const HList own = PageList();
  if (own == nullptr || scanned.records_ == nullptr || scanned.page_count_ == 0) {
    throw Error("the filter kept no page records (memory may be short); try again");
  }
  wser::ShareListRecords(own, scanned.records_, RangesOf(pages));
  records_ = scanned.records_;
  page_count_ = scanned.page_count_;
  undecodable_ = scanned.undecodable_;
}

void Document::Impl::Release() {
  delete flt_;  // the deleting destructor frees with the filter's allocator
  flt_ = nullptr;
  if (bdt_ != nullptr) bdt::DestroyContext(bdt_);
  bdt_ = nullptr;
  if (sess_ != nullptr) wser::DestroySession(sess_);
  sess_ = nullptr;
}

void Document::Impl::SetSink(bdt::PageSink* sink) {
  sink_ = sink;
  bdt::SetSink(bdt_, sink);
}

HList Document::Impl::PageList() const { return wser::NewestSessionList(sess_); }

PrinterState Document::Impl::Record(uint32_t page) const {
  const void* record = LISTGet(PageList(), page);
  if (record == nullptr) {
    // Every page below the count got a record unless memory ran short.
    if (page < page_count_) throw Error(viewer::RecordsDoNotFitMessage(page_count_, budget_));
    throw Error(
        fmt::format("page {} has no record; the document has {} pages", page + 1, page_count_));
  }
  // The list's storage carries no promise of alignment for a PageState.
  PageState state;
  std::memcpy(&state, record, sizeof state);
  return FromPageState(state);
}

void Document::Impl::Draw(uint32_t first_page, uint32_t count) {
  if (count == 0) return;
  // The page ends answer "go on" until the last page of the run, so that
  // one CvtFile draws the run.
  bdt::SetPageEndAnswers(bdt_, std::vector<int32_t>(count - 1, 1), 0);
  flt_->SetPos(first_page, 0);
  flt_->CvtFile();
  bdt::SetPageEndAnswers(bdt_, {}, 0);
  CheckFile();
}

void Document::Impl::SetHighlight(const std::u16string& text, bool ignore_case) {
  highlight_ = viewer::NormalizedText(bdt_, text);
  flt_->SetSearchText(highlight_.c_str(), ignore_case ? 1 : 0);
}

std::optional<Hit> Document::Impl::FindNext(uint32_t first_page, const std::u16string& text,
                                            bool ignore_case, bool ignore_accents) {
  // One walk from the first page to the first hit or the end of the file:
  // the page ends on the way let the walk go on.
  bdt::SetPageEndAnswers(bdt_, {}, 1);
  flt_->SetPos(first_page, 0);
  const uint16_t found = flt_->Search(text.c_str(), ignore_case ? 1 : 0, 0, ignore_accents ? 1 : 0);
  bdt::SetPageEndAnswers(bdt_, {}, 0);
  CheckFile();
  if (found != 1) return std::nullopt;
  uint32_t ignored = 0;
  const uint32_t hit_page = flt_->GetPos(0, &ignored);
  return Hit{hit_page, file_.FileOffset(HitOffset(hit_page, text))};
}

void Document::Impl::SetSearch(const std::u16string& text, bool ignore_case, bool ignore_accents) {
  // Search sets the text with both of its flags; the walk of the page it
  // makes on the way is of no use here, and draws nothing.
  bdt::SetSink(bdt_, nullptr);
  flt_->SetPos(0, 0);
  flt_->Search(text.c_str(), ignore_case ? 1 : 0, 0, ignore_accents ? 1 : 0);
  bdt::SetSink(bdt_, sink_);
  CheckFile();
}

// The reader stands just after the hit's first unit, and the host cannot
// ask the filter where that is. But a CvtFile begun there stores the live
// state, whose position is exactly that, as the record of the hit's page;
// the host reads it back and then puts the scan's record back in place.
uint32_t Document::Impl::HitOffset(uint32_t page, const std::u16string& text) {
  const PrinterState scanned = Record(page);
  bdt::SetSink(bdt_, nullptr);
  flt_->CvtFile();
  bdt::SetSink(bdt_, sink_);
  CheckFile();
  const uint32_t after_first_unit = Record(page).position;
  PutRecord(PageList(), page, scanned);
  const bool starts_high = !text.empty() && text[0] >= 0xD800 && text[0] <= 0xDBFF;
  return viewer::HitStart(
      [this](uint32_t pos, uint32_t n, void* buf) { return file_.ReadStream(pos, n, buf); },
      scanned.code_page, scanned.position, after_first_unit, starts_high);
}

// The filter's walk stops on a hit; the next one is looked for from the
// end of this one, as the drawing goes on there. The walk is begun again
// there by giving the page a record that is the state at the hit, which a
// CvtFile begun on the hit stores, with its position moved past the hit.
// That walk counts the page's lines from 0 again, so it may end the page
// late: a hit at or past the next page's first byte is not this page's.
std::vector<uint32_t> Document::Impl::PageHitOffsets(uint32_t page, std::size_t count,
                                                     const std::u16string& text, bool ignore_case,
                                                     bool ignore_accents) {
  std::vector<uint32_t> offsets;
  const PrinterState scanned = Record(page);
  const uint32_t page_end =
      page + 1 < page_count_ ? Record(page + 1).position : file_.filter_size();
  const auto hit_units = static_cast<uint32_t>(viewer::NormalizedText(bdt_, text).size());
  const bool starts_high = !text.empty() && text[0] >= 0xD800 && text[0] <= 0xDBFF;
  const ByteReader read = [this](uint32_t pos, uint32_t n, void* buf) {
    return file_.ReadStream(pos, n, buf);
  };
  const HList list = PageList();
  bdt::SetSink(bdt_, nullptr);
  PrinterState from = scanned;
  try {
    while (offsets.size() < count) {
      PutRecord(list, page, from);
      bdt::SetPageEndAnswers(bdt_, {}, 1);
      flt_->SetPos(page, 0);
      const uint16_t found =
          flt_->Search(text.c_str(), ignore_case ? 1 : 0, 0, ignore_accents ? 1 : 0);
      bdt::SetPageEndAnswers(bdt_, {}, 0);
      CheckFile();
      uint32_t ignored = 0;
      if (found != 1 || flt_->GetPos(0, &ignored) != page) break;
      flt_->CvtFile();
      CheckFile();
      PrinterState at = Record(page);
      const uint32_t start =
          viewer::HitStart(read, scanned.code_page, from.position, at.position, starts_high);
      if (start >= page_end) break;
      offsets.push_back(start);
      // Past the hit as the rule read it, its strikes included.
      at.position = viewer::PositionAfterVisibleUnits(read, scanned.code_page, start, hit_units);
      if (at.position <= from.position) break;
      from = at;
    }
  } catch (...) {
    PutRecord(list, page, scanned);
    bdt::SetSink(bdt_, sink_);
    throw;
  }
  PutRecord(list, page, scanned);
  bdt::SetSink(bdt_, sink_);
  return offsets;
}

Document::Document(InputFile& file, const LayoutSettings& settings, bdt::PageSink* sink,
                   ScanObserver observer)
    : impl_(std::make_unique<Impl>(file, settings, sink, nullptr, std::span<const uint32_t>{},
                                   std::move(observer))) {}

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Document Document::ForThread(InputFile& file, bdt::PageSink* sink,
                             std::span<const uint32_t> pages) const {
  return Document(std::make_unique<Impl>(file, impl_->settings_, sink, impl_.get(), pages));
}

uint32_t Document::page_count() const { return impl_->page_count_; }
uint64_t Document::memory_budget() const { return impl_->budget_; }
uint16_t Document::code_page() const { return impl_->file_code_page_; }
uint64_t Document::undecodable() const { return impl_->undecodable_; }
const viewer::EmulationChoice& Document::emulation() const { return impl_->emulation_; }
const LayoutSettings& Document::settings() const { return impl_->settings_; }
InputFile& Document::file() const { return impl_->file_; }
PrinterState Document::Record(uint32_t page) const { return impl_->Record(page); }
void Document::Draw(uint32_t first_page, uint32_t count) { impl_->Draw(first_page, count); }
void Document::SetSink(bdt::PageSink* sink) { impl_->SetSink(sink); }

void Document::SetHighlight(const std::u16string& text, bool ignore_case) {
  impl_->SetHighlight(text, ignore_case);
}

std::optional<Hit> Document::FindNext(uint32_t first_page, const std::u16string& text,
                                      bool ignore_case, bool ignore_accents) {
  return impl_->FindNext(first_page, text, ignore_case, ignore_accents);
}

void Document::SetSearch(const std::u16string& text, bool ignore_case, bool ignore_accents) {
  impl_->SetSearch(text, ignore_case, ignore_accents);
}

std::size_t Document::HitUnits(const std::u16string& text) const {
  return viewer::NormalizedText(impl_->bdt_, text).size();
}

std::vector<uint32_t> Document::PageHitOffsets(uint32_t page, std::size_t count,
                                               const std::u16string& text, bool ignore_case,
                                               bool ignore_accents) {
  return impl_->PageHitOffsets(page, count, text, ignore_case, ignore_accents);
}

}  // namespace kxv
