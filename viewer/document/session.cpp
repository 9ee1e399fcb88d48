#include "viewer/document/session.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "bdt/bdt_host.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "viewer/document/bdt_context.h"
#include "viewer/common/error.h"
#include "viewer/document/hit_offset.h"
#include "viewer/document/line_ends.h"
#include "viewer/document/memory_budget.h"
#include "viewer/common/utf.h"
#include "wser/wser_host.h"

namespace kxv::viewer {

namespace {

// The empty name the host gives a record it stores back.
const char kNoName[1] = "";

void Apply(FltBase& flt, const LayoutSettings& s, uint16_t code_page) {
  flt.SetCodePage(code_page);
  flt.SetFontId(s.font_id.value_or(0));
  if (s.font_name) {
    auto units = Utf8ToUtf16(*s.font_name);
    if (!units) throw Error("the font name is not valid UTF-8; give it in UTF-8");
    flt.SetFontName(units->c_str());
  }
  if (s.point_size) flt.SetPointSize(*s.point_size);
  if (s.lines_per_inch) flt.SetLinesPerInch(*s.lines_per_inch);
  if (s.lines_per_page) flt.SetLinesPerPage(*s.lines_per_page);
  if (s.margin_left) flt.SetMarginLeft(*s.margin_left);
  if (s.margin_top) flt.SetMarginTop(*s.margin_top);
}

}  // namespace

Session::Session(InputFile& file, const LayoutSettings& settings,
                 kxv::bdt::PageSink* sink)
    : Session(file, settings, sink, nullptr, {}) {}

Session::Session(InputFile& file, const LayoutSettings& settings, kxv::bdt::PageSink* sink,
                 const Session& scanned, std::span<const uint32_t> pages)
    : Session(file, settings, sink, &scanned, pages) {}

Session::Session(InputFile& file, const LayoutSettings& settings, kxv::bdt::PageSink* sink,
                 const Session* scanned, std::span<const uint32_t> pages)
    : file_(file), sink_(sink) {
  try {
    Open(settings, scanned, pages);
  } catch (...) {
    Release();
    throw;
  }
}

void Session::Open(const LayoutSettings& settings, const Session* scanned,
                   std::span<const uint32_t> pages) {
  code_page_ = EffectiveCodePage(settings);
  budget_ = MemoryBudget(settings.max_memory);
  kxv::wser::SetListStorageLimit(static_cast<std::size_t>(budget_));
  struct stat trace_st {};
  if (!settings.trace_path.empty() && ::stat(settings.trace_path.c_str(), &trace_st) == 0 &&
      trace_st.st_dev == file_.device() && trace_st.st_ino == file_.inode()) {
    throw Error(fmt::format(
        "'{}' is the input itself; give the trace another name with --trace",
        settings.trace_path));
  }
  // The file of a session for another thread reads its CRs as the
  // scanned one does.
  if (scanned != nullptr && !file_.line_ends_decided()) {
    file_.set_cr_line_ends(scanned->file_.cr_line_ends(), scanned->file_.cr_unit());
  }
  DecideLineEnds(file_, settings);
  if (scanned == nullptr && !settings.trace_path.empty() &&
      !kxv::wser::TraceToFile(settings.trace_path)) {
    throw Error(fmt::format(
        "cannot write the trace to '{}'; check that its folder exists and is writable",
        settings.trace_path));
  }
  sess_ = kxv::wser::CreateSession();
  kxv::wser::SetMessageSink(sess_, [this](uint32_t, const std::string& text) {
    messages_.push_back(text);
  });
  bdt_ = kxv::bdt::CreateContext(sink_, ContextSettingsFor(code_page_, settings));
  flt_ = library_.factory()(file_.file_number(), bdt_, sess_, file_.io());
  if (flt_ == nullptr) {
    throw Error("not enough memory to make the filter; close other programs and try again");
  }
  Apply(*flt_, settings, code_page_);
  if (flt_->OpenFile(0) != 1) {
    CheckFile();
    throw Error(messages_.empty()
                    ? fmt::format("the filter could not open '{}'", file_.path())
                    : messages_.front());
  }
  CheckFile();
  // Each CvtFile draws one page and each Search walks one page.
  kxv::bdt::SetPageEndAnswers(bdt_, {}, 0);
  if (scanned != nullptr) {
    TakeRecords(*scanned, pages);
    return;
  }
  const uint64_t undecodable_before = kxv::bdt::UndecodableCount(bdt_);
  flt_->ScnFile();
  CheckFile();
  // The scan decodes every byte of the file once.
  undecodable_ = kxv::bdt::UndecodableCount(bdt_) - undecodable_before;
  uint32_t ignored = 0;
  page_count_ = flt_->GetPos(0, &ignored);
  if (PageList() == nullptr || page_count_ == 0) {
    throw Error("the filter kept no page records (memory may be short); try again");
  }
  // A record that could not be stored leaves its page, and every page
  // after it, without one: the last tells.
  if (LISTGet(PageList(), page_count_ - 1) == nullptr) {
    throw Error(RecordsDoNotFitMessage(page_count_, budget_));
  }
}

// The records are all that the scan leaves for later operations: every
// one of them begins with SetPos, which replaces the printer state, the
// page number and the reader's position with those of a record. So the
// filter's state after the scan (at the end of the file) need not be made.
void Session::TakeRecords(const Session& scanned, std::span<const uint32_t> pages) {
  const HList own = PageList();
  const HList from = scanned.PageList();
  if (own == nullptr || from == nullptr || scanned.page_count_ == 0) {
    throw Error("the filter kept no page records (memory may be short); try again");
  }
  const auto take = [&](uint32_t page) {
    const void* record = page < scanned.page_count_ ? LISTGet(from, page) : nullptr;
    if (record == nullptr ||
        LISTUpdateEntry(own, page, kNoName, record, sizeof(PageState)) != 1) {
      throw Error(RecordsDoNotFitMessage(scanned.page_count_, budget_));
    }
  };
  // The last first, so that the list grows once.
  if (pages.empty()) {
    for (uint32_t page = scanned.page_count_; page-- > 0;) take(page);
  } else {
    take(*std::max_element(pages.begin(), pages.end()));
    for (uint32_t page : pages) take(page);
  }
  page_count_ = scanned.page_count_;
  undecodable_ = scanned.undecodable_;
}

Session::~Session() { Release(); }

void Session::Release() {
  delete flt_;  // the deleting destructor frees with the filter's allocator
  flt_ = nullptr;
  if (bdt_ != nullptr) kxv::bdt::DestroyContext(bdt_);
  bdt_ = nullptr;
  if (sess_ != nullptr) kxv::wser::DestroySession(sess_);
  sess_ = nullptr;
}

void Session::set_sink(kxv::bdt::PageSink* sink) {
  sink_ = sink;
  kxv::bdt::SetSink(bdt_, sink);
}

HList Session::PageList() const {
  const std::vector<HList> lists = kxv::wser::SessionLists(sess_);
  return lists.empty() ? nullptr : lists.back();
}

void Session::CheckFile() const { file_.ThrowIfFailed(); }

PageState Session::Record(uint32_t page) const {
  const void* record = LISTGet(PageList(), page);
  if (record == nullptr) {
    // Every page below the count got a record unless memory ran short.
    if (page < page_count_) throw Error(RecordsDoNotFitMessage(page_count_, budget_));
    throw Error(fmt::format("page {} has no record; the document has {} pages",
                            page + 1, page_count_));
  }
  PageState state;
  std::memcpy(&state, record, sizeof state);
  return state;
}

void Session::Render(uint32_t first_page, uint32_t count) {
  if (count == 0) return;
  // The page ends answer "go on" until the last page of the run, so that
  // one CvtFile draws the run.
  kxv::bdt::SetPageEndAnswers(bdt_, std::vector<int32_t>(count - 1, 1), 0);
  flt_->SetPos(first_page, 0);
  flt_->CvtFile();
  kxv::bdt::SetPageEndAnswers(bdt_, {}, 0);
  CheckFile();
}

void Session::SetHighlight(const std::u16string& text, bool ignore_case) {
  highlight_ = NormalizedText(bdt_, text);
  flt_->SetSearchText(highlight_.c_str(), ignore_case ? 1 : 0);
}

std::optional<Hit> Session::Find(uint32_t first_page, const std::u16string& text,
                                 bool ignore_case, bool ignore_accents) {
  // One walk from the first page to the first hit or the end of the file:
  // the page ends on the way let the walk go on.
  kxv::bdt::SetPageEndAnswers(bdt_, {}, 1);
  flt_->SetPos(first_page, 0);
  const uint16_t found =
      flt_->Search(text.c_str(), ignore_case ? 1 : 0, 0, ignore_accents ? 1 : 0);
  kxv::bdt::SetPageEndAnswers(bdt_, {}, 0);
  CheckFile();
  if (found != 1) return std::nullopt;
  uint32_t ignored = 0;
  const uint32_t hit_page = flt_->GetPos(0, &ignored);
  return Hit{hit_page, HitOffset(hit_page, text)};
}

void Session::SetSearch(const std::u16string& text, bool ignore_case,
                        bool ignore_accents) {
  // Search sets the text with both of its flags; the walk of the page it
  // makes on the way is of no use here, and draws nothing.
  kxv::bdt::SetSink(bdt_, nullptr);
  flt_->SetPos(0, 0);
  flt_->Search(text.c_str(), ignore_case ? 1 : 0, 0, ignore_accents ? 1 : 0);
  kxv::bdt::SetSink(bdt_, sink_);
  CheckFile();
}

// The reader stands just after the hit's first unit, and the host cannot
// ask the filter where that is. But a CvtFile begun there stores the live
// state, whose position is exactly that, as the record of the hit's page;
// the host reads it back and then puts the scan's record back in place.
uint32_t Session::HitOffset(uint32_t page, const std::u16string& text) {
  const PageState scanned = Record(page);
  kxv::bdt::SetSink(bdt_, nullptr);
  flt_->CvtFile();
  kxv::bdt::SetSink(bdt_, sink_);
  CheckFile();
  const uint32_t after_first_unit = Record(page).FPos;
  LISTUpdateEntry(PageList(), page, kNoName, &scanned, sizeof scanned);
  const bool starts_high = !text.empty() && text[0] >= 0xD800 && text[0] <= 0xDBFF;
  return HitStart(
      [this](uint32_t pos, uint32_t n, void* buf) { return file_.ReadAt(pos, n, buf); },
      scanned.usCodePage, scanned.FPos, after_first_unit, starts_high);
}

// The filter's walk stops on a hit; the next one is looked for from the
// end of this one, as the drawing goes on there. The walk is begun again
// there by giving the page a record that is the state at the hit, which a
// CvtFile begun on the hit stores, with its position moved past the hit.
// That walk counts the page's lines from 0 again, so it may end the page
// late: a hit at or past the next page's first byte is not this page's.
std::vector<uint32_t> Session::PageHitOffsets(uint32_t page, std::size_t count,
                                              const std::u16string& text, bool ignore_case,
                                              bool ignore_accents) {
  std::vector<uint32_t> offsets;
  const PageState scanned = Record(page);
  const uint32_t page_end = page + 1 < page_count_ ? Record(page + 1).FPos : file_.size();
  const auto hit_units = static_cast<uint32_t>(NormalizedText(bdt_, text).size());
  const bool starts_high = !text.empty() && text[0] >= 0xD800 && text[0] <= 0xDBFF;
  const ByteReader read = [this](uint32_t pos, uint32_t n, void* buf) {
    return file_.ReadAt(pos, n, buf);
  };
  const HList list = PageList();
  kxv::bdt::SetSink(bdt_, nullptr);
  PageState from = scanned;
  try {
    while (offsets.size() < count) {
      LISTUpdateEntry(list, page, kNoName, &from, sizeof from);
      kxv::bdt::SetPageEndAnswers(bdt_, {}, 1);
      flt_->SetPos(page, 0);
      const uint16_t found =
          flt_->Search(text.c_str(), ignore_case ? 1 : 0, 0, ignore_accents ? 1 : 0);
      kxv::bdt::SetPageEndAnswers(bdt_, {}, 0);
      CheckFile();
      uint32_t ignored = 0;
      if (found != 1 || flt_->GetPos(0, &ignored) != page) break;
      flt_->CvtFile();
      CheckFile();
      PageState at = Record(page);
      const uint32_t start = HitStart(read, scanned.usCodePage, from.FPos, at.FPos, starts_high);
      if (start >= page_end) break;
      offsets.push_back(start);
      at.FPos = PositionAfterUnits(read, scanned.usCodePage, start, hit_units);
      if (at.FPos <= from.FPos) break;
      from = at;
    }
  } catch (...) {
    LISTUpdateEntry(list, page, kNoName, &scanned, sizeof scanned);
    kxv::bdt::SetSink(bdt_, sink_);
    throw;
  }
  LISTUpdateEntry(list, page, kNoName, &scanned, sizeof scanned);
  kxv::bdt::SetSink(bdt_, sink_);
  return offsets;
}

}  // namespace kxv::viewer
