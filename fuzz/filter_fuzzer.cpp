// Fuzz target: the whole filter over an arbitrary document with arbitrary
// host settings (filter_case.h gives the input's layout), driven the way
// the host drives it, on a recording rendering context. Besides what the
// sanitizers catch, each run checks the properties that make pages
// trustworthy:
//   - the scan, the search walk and the drawing agree on the page count
//     and on where each page starts;
//   - each page drawn alone equals the same page drawn in a run of pages;
//   - without a search text, the text runs of a full drawing hold exactly
//     the units of the document decoded in one piece, less the control
//     characters that have handlers and what escape sequences consume.
// A property that fails prints what differs and aborts, which libFuzzer
// reports as a crash with the input saved.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "bdt/include/kxv/translator.h"
#include "bdt/output/recording_sink.h"
#include "filter/asc_flt.h"
#include "filter/factory.h"
#include "fuzz/filter_case.h"
#include "fuzz/property.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "tests/support/expected_text.h"
#include "tests/support/mem_file.h"
#include "wser/wser_host.h"

namespace {

using kxv::bdt::RecordingSink;
using kxv::fuzz::FilterCase;

using kxv::fuzz::Check;
using kxv::fuzz::Fail;

HSess Session() {
  static HSess session = kxv::wser::CreateSession();
  return session;
}

bool IsLayoutControl(char16_t c) { return kxv::IsLayoutCode(c); }

// Search tests a hit at every character but the five layout controls;
// drawing tests only where a character would join a text run, so a hit
// that begins with NUL, BS, HT, VT, CR, SO, DC1, DC3 or DC4 is found but
// not highlighted.
bool IsTestedWhenDrawn(char16_t c) {
  switch (c) {
    case 0:
    case 8:
    case 9:
    case 11:
    case 13:
    case 14:
    case 17:
    case 19:
    case 20:
      return false;
    default:
      return !IsLayoutControl(c);
  }
}

using Page = std::vector<std::string>;

// The pages of a recording, each from PAG_Begin to PAG_End. The first
// page of a CvtFile also gets the text defaults, and gets its font and
// start position in the other order; both are brought to one form so
// that a page compares equal however it was begun.
std::vector<Page> PagesOf(const RecordingSink& sink) {
  std::vector<Page> pages;
  bool inside = false;
  for (const auto& call : sink.calls()) {
    const std::string& t = call.text;
    if (t == "PAG_Begin(0)") {
      Check(!inside, "a page begins only after the previous one ended");
      pages.emplace_back();
      inside = true;
    }
    if (!inside) continue;
    if (t.rfind("PTX_SVI(", 0) == 0 || t.rfind("PTX_SIA(", 0) == 0 ||
        t.rfind("PTX_SetTextColor(", 0) == 0 || t.rfind("PTX_SetTextOrientation(", 0) == 0) {
      continue;
    }
    pages.back().push_back(t);
    if (t == "PAG_End()") inside = false;
  }
  for (Page& p : pages) {
    if (p.size() >= 3 && p[1].rfind("FNT_SCFL(", 0) == 0 && p[2].rfind("PPS_SetPos(", 0) == 0) {
      std::swap(p[1], p[2]);
    }
  }
  return pages;
}

std::string Describe(const Page& p) {
  std::string s;
  for (std::size_t i = 0; i < p.size() && i < 40; ++i) s += "  " + p[i] + "\n";
  if (p.size() > 40) s += "  ... (" + std::to_string(p.size()) + " calls)\n";
  return s;
}

std::string FirstDifference(std::u16string_view want, std::u16string_view got) {
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  auto around = [i](std::u16string_view s) {
    std::size_t from = i < 8 ? 0 : i - 8;
    return RecordingSink::Printable(s.substr(from, 24));
  };
  return "expected " + std::to_string(want.size()) + " units, drawn " + std::to_string(got.size()) +
         "; first difference at unit " + std::to_string(i) + "\n  expected: " + around(want) +
         "\n  drawn:    " + around(got);
}

// Up to `count` page numbers spread over 0..n-1, first and last included.
std::vector<uint32_t> SpreadPages(uint32_t n, uint32_t count) {
  std::vector<uint32_t> out;
  if (n <= count) {
    for (uint32_t i = 0; i < n; ++i) out.push_back(i);
    return out;
  }
  for (uint32_t j = 0; j < count; ++j) {
    out.push_back(static_cast<uint32_t>(uint64_t{j} * (n - 1) / (count - 1)));
  }
  return out;
}

void ApplySettings(AscFlt& f, const FilterCase& c, uint16_t code_page) {
  f.SetEmulation(c.emulation);
  f.SetCodePage(code_page);
  f.SetLinesPerPage(c.lines_per_page);
  f.SetLinesPerInch(c.lines_per_inch);
  f.SetPointSize(c.point_size);
  if (c.long_font_name) {
    std::u16string name(1000, u'F');
    f.SetFontName(name.c_str());
  }
}

kxv::bdt::ContextSettings ContextFor(const FilterCase& c) {
  kxv::bdt::ContextSettings settings;
  settings.carriage_control = c.asa_carriage_control ? kBdtCarriageAsa : kBdtCarriageNone;
  return settings;
}

class Run {
 public:
  explicit Run(const FilterCase& c)
      : c_(c), file_(c.document), ctx_(kxv::bdt::CreateContext(&sink_, ContextFor(c))) {}
  ~Run() {
    filter_.reset();
    kxv::bdt::DestroyContext(ctx_);
  }

  void Go(uint16_t code_page) {
    filter_.reset(GetAscFlt(file_.file_number(), ctx_, Session(), file_.io()));
    Check(filter_ != nullptr, "GetAscFlt makes a filter");
    AscFlt& f = static_cast<AscFlt&>(*filter_);
    if (!c_.settings_after_open) ApplySettings(f, c_, code_page);
    Check(f.OpenFile(0) == 1, "OpenFile accepts every file");
    if (c_.settings_after_open) ApplySettings(f, c_, code_page);
    if (c_.long_font_name) {
      const auto* bound = kxv::bdt::BoundFont(ctx_, 1);
      Check(bound != nullptr && bound->face.size() <= 35, "a face name keeps at most 35 units");
    }

    f.ScnFile();
    uint32_t one = 0;
    pages_ = f.GetPos(0, &one);
    Check(pages_ >= 1, "every file has a page");
    Check(f.state.at_end != 0, "the scan ends at the end of the file");
    ReadRecords(f);
    if (c_.search) SearchFromPages(f);
    DrawAll(f);
    DrawAlone(f);
  }

 private:
  void ReadRecords(AscFlt& f) {
    Check(f.page_list != nullptr, "the page list exists");
    const auto size = static_cast<uint32_t>(c_.document.size());
    for (uint32_t i = 0; i < pages_; ++i) {
      const auto* rec = static_cast<const PageState*>(LISTGet(f.page_list, i));
      Check(rec != nullptr, "every scanned page has a record", "page " + std::to_string(i));
      Check(rec->FPos <= size, "a page starts inside the file");
      Check(i == 0 || rec->FPos > starts_.back(), "pages start at increasing positions",
            "page " + std::to_string(i));
      Check(rec->fEof == 0, "a stored record is not at the end of the file");
      starts_.push_back(rec->FPos);
    }
    Check(LISTGet(f.page_list, pages_) == nullptr, "the scan stores no record past its last page");
  }

  // From a few pages: a hit lies on the page the scan gave its bytes, and
  // a walk without a hit ends on the scan's last page.
  void SearchFromPages(AscFlt& f) {
    kxv::bdt::SetPageEndAnswers(ctx_, {}, 1);
    const auto size = static_cast<uint32_t>(c_.document.size());
    uint32_t flags = c_.ignore_case ? 1 : 0;
    uint32_t option = c_.search_option ? 1 : 0;
    for (uint32_t k : SpreadPages(pages_, 4)) {
      f.SetPos(k, 0);
      uint16_t found = f.Search(c_.search_text.c_str(), flags, 0, option);
      uint32_t one = 0;
      uint32_t p = f.GetPos(0, &one);
      std::string where = "search from page " + std::to_string(k) + ", ended on page " +
                          std::to_string(p) + " at byte " + std::to_string(f.state.position);
      if (found == 1) {
        Check(p >= k && p < pages_, "a hit lies on a scanned page", where);
        uint32_t next = p + 1 < pages_ ? starts_[p + 1] : size;
        Check(f.state.position > starts_[p] && f.state.position <= next,
              "a hit lies on the page the scan gave its bytes", where);
        hits_.push_back({p, IsTestedWhenDrawn(f.current)});
      } else {
        Check(p == pages_ - 1, "a walk without a hit ends on the last page", where);
      }
    }
  }

  void DrawAll(AscFlt& f) {
    // Every CvtFile restarts the reader with a fresh block, so a page end
    // that stops on each of thousands of small pages decodes the document
    // thousands of times over; past kManyPages the answers after the
    // listed ones go on, which keeps a run short and still mixes both.
    constexpr uint32_t kManyPages = 512;
    const int32_t then = pages_ > kManyPages ? 1 : c_.page_end_then;
    kxv::bdt::SetPageEndAnswers(ctx_, c_.page_end_answers, then);
    sink_.Clear();
    f.SetPos(0, 0);
    const std::size_t limit = c_.document.size() + 2;
    std::size_t calls = 0;
    // The document ends with the last call of the CvtFile that meets the
    // end of the file.
    auto ended = [this] {
      return !sink_.calls().empty() && sink_.calls().back().text == "DOC_End()";
    };
    while (!ended() && calls < limit) {
      f.CvtFile();
      ++calls;
      Check(f.run_length == 0, "the text run is empty when CvtFile returns");
    }
    Check(sink_.CountOf("DOC_End()") == 1, "the drawing ends the document once");
    Check(sink_.CountOf("DOC_Begin()") == 1, "the document is begun once per opened file");
    full_ = PagesOf(sink_);

    std::u16string drawn;
    for (const auto& call : sink_.calls()) {
      if (call.text.rfind("PTX_WriteHilited(", 0) == 0) {
        for (char16_t u : call.units) layout_safe_ &= !IsLayoutControl(u);
      }
      if (call.text.rfind("PTX_Write", 0) == 0) drawn += call.units;
    }
    if (!layout_safe_) return;  // a hit swallowed a line or page end

    Check(full_.size() == pages_, "the drawing has the pages of the scan",
          "scan " + std::to_string(pages_) + ", drawn " + std::to_string(full_.size()));
    Check(f.current_page == pages_, "after the drawing the page is one past the last");
    Check(calls <= pages_, "each CvtFile draws at least one page");

    for (const Hit& hit : hits_) {
      if (!hit.tested_when_drawn) continue;
      bool hilited = false;
      for (const auto& t : full_[hit.page]) {
        // Plain, or in a struck style that a control sequence may give.
        hilited |= t.rfind("PTX_WriteHilited(", 0) == 0 ||
                   (t.rfind("PTX_WriteStruck(", 0) == 0 && t.ends_with(",1)"));
      }
      if (!hilited) {
        Fail("the page of a hit shows it highlighted",
             "page " + std::to_string(hit.page) + "\n" + Describe(full_[hit.page]));
      }
    }

    // The model of the drawn units knows the IBM printer's sequences; the
    // ESC/P printer's read bytes and draw national glyphs, and their
    // units are held against the generated documents' own record of what
    // each command takes (tests/filter/escp_properties_test.cpp).
    // With carriage control, column 1 of every line is no text.
    if (c_.search || c_.emulation != kxv::kEmulationIbm || c_.asa_carriage_control) return;
    std::string_view body(c_.document);
    body.remove_prefix(f.bom_length);
    kxv::test::Decoded whole = kxv::test::DecodeWhole(ctx_, f.state.code_page, body);
    std::u16string want = kxv::test::DrawnUnits(whole.units);
    if (drawn != want) {
      Fail("every unit of the document is drawn once, in order",
           "code page " + std::to_string(f.state.code_page) + ", " + FirstDifference(want, drawn));
    }
  }

  void DrawAlone(AscFlt& f) {
    if (!layout_safe_) return;
    kxv::bdt::SetPageEndAnswers(ctx_, {}, 0);
    for (uint32_t k : SpreadPages(pages_, 24)) {
      sink_.Clear();
      f.SetPos(k, 0);
      f.CvtFile();
      std::vector<Page> alone = PagesOf(sink_);
      Check(alone.size() == 1, "a page end answered 0 stops after one page",
            "page " + std::to_string(k));
      Check(f.current_page == k + 1, "drawing a page alone leaves the next page");
      if (alone[0] != full_[k]) {
        Fail("a page drawn alone equals the same page in a full run",
             "page " + std::to_string(k) + " alone:\n" + Describe(alone[0]) + "in the full run:\n" +
                 Describe(full_[k]));
      }
    }
  }

  const FilterCase& c_;
  kxv::test::MemFile file_;
  RecordingSink sink_;
  HBdt ctx_;
  std::unique_ptr<FltBase> filter_;
  uint32_t pages_ = 0;
  std::vector<uint32_t> starts_;
  struct Hit {
    uint32_t page;
    bool tested_when_drawn;
  };
  std::vector<Hit> hits_;
  std::vector<Page> full_;
  bool layout_safe_ = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::vector<uint16_t> offered = kxv::bdt::OfferedCodePages();
  if (offered.empty()) return 0;
  FilterCase c = kxv::fuzz::ParseFilterCase(data, size);
  uint16_t code_page = offered[c.code_page_index % offered.size()];
  Run run(c);
  run.Go(code_page);
  return 0;
}
