// Fuzz target: the output side. The filter draws an arbitrary document
// with arbitrary settings (filter_case.h gives the input's layout; the
// bytes of the page-end answers give the margins and the font here) into
// each real sink in turn: PDF in two parts put together as the host does,
// SVG, PNG and plain text, on small pages at a low resolution, with the
// trace on. Besides what the sanitizers catch, each run checks that every
// sink finishes, emits one page for every page drawn, and that the PDF
// parts join.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "bdt/include/kxv/output.h"
#include "bdt/include/kxv/translator.h"
#include "bdt/output/pdf_parts.h"
#include "filter/factory.h"
#include "fuzz/filter_case.h"
#include "fuzz/property.h"
#include "host/flt_base.h"
#include "tests/support/mem_file.h"
#include "wser/wser_host.h"

namespace {

using kxv::bdt::OutputFormat;
using kxv::fuzz::Check;
using kxv::fuzz::FilterCase;

// Pages drawn of each document at most: enough for page breaks, font
// changes and the join, few enough to keep a run short.
constexpr uint32_t kMostPages = 6;

HSess Session() {
  static HSess session = kxv::wser::CreateSession();
  return session;
}

// One folder for the files of every run, made once.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ =
        std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/output-fuzz-XXXXXX";
    Check(::mkdtemp(templ.data()) != nullptr, "a folder for the output can be made");
    return templ;
  }();
  return folder;
}

// The settings that only this target reads: the margins (up to 25
// inches, past the page), a font identifier and the resolution.
struct OutputCase {
  uint32_t margin_left = 0;
  uint32_t margin_top = 0;
  uint16_t font_id = 0;
  double dpi = 10;
  double page_pt = 72;
};

OutputCase ParseOutputCase(const uint8_t* data, std::size_t size) {
  const auto at = [&](std::size_t i) -> uint8_t { return i < size ? data[i] : 0; };
  static constexpr uint16_t kFontIds[8] = {0, 1, 2, 3, 7, 8, 1000, 65535};
  OutputCase c;
  c.margin_left = uint32_t{at(5)} * 144;
  c.margin_top = uint32_t{at(6)} * 144;
  c.font_id = kFontIds[(at(7) >> 4) & 7];
  c.dpi = 10 + (at(0) >> 5) * 8;    // 10 to 66
  c.page_pt = 36 + (at(3) & 0x7F);  // half an inch to about 2.3
  return c;
}

std::string ReadAll(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

class Drawing {
 public:
  Drawing(const FilterCase& c, const OutputCase& o, uint16_t code_page)
      : c_(c), o_(o), code_page_(code_page) {}

  // The options of an output of `format` named `name` in the folder.
  kxv::bdt::OutputOptions Options(OutputFormat format, const std::string& name) const {
    kxv::bdt::OutputOptions options;
    options.format = format;
    options.path = Folder() + "/" + name;
    options.page_path = [name](uint32_t n) {
      return Folder() + "/" + name + "-" + std::to_string(n);
    };
    options.page_width_pt = o_.page_pt;
    options.page_height_pt = o_.page_pt * 1.25;
    options.dpi = o_.dpi;
    options.title = "fuzz";
    return options;
  }

  // Draws `pages` (all of them when empty: the page count is learnt)
  // into a new sink of `format` (a PDF part with `pdf_part`); answers the
  // sink, finished.
  std::unique_ptr<kxv::bdt::OutputSink> Draw(OutputFormat format, const std::string& name,
                                             std::vector<uint32_t> pages = {},
                                             bool pdf_part = false) {
    kxv::bdt::OutputOptions options = Options(format, name);
    options.part = pdf_part;
    std::string error;
    std::unique_ptr<kxv::bdt::OutputSink> sink = kxv::bdt::OpenOutput(options, &error);
    Check(sink != nullptr, "every sink opens on a small page", error);

    kxv::test::MemFile file(c_.document);
    HBdt ctx = kxv::bdt::CreateContext(sink.get());
    std::unique_ptr<FltBase> filter(GetAscFlt(file.file_number(), ctx, Session(), file.io()));
    Check(filter != nullptr, "GetAscFlt makes a filter");
    filter->SetEmulation(c_.emulation);
    filter->SetCodePage(code_page_);
    filter->SetLinesPerPage(c_.lines_per_page);
    filter->SetLinesPerInch(c_.lines_per_inch);
    filter->SetPointSize(c_.point_size);
    filter->SetFontId(o_.font_id);
    filter->SetMarginLeft(o_.margin_left);
    filter->SetMarginTop(o_.margin_top);
    if (c_.long_font_name) {
      const std::u16string long_name(1000, u'F');
      filter->SetFontName(long_name.c_str());
    }
    Check(filter->OpenFile(0) == 1, "OpenFile accepts every file");
    kxv::bdt::SetSink(ctx, nullptr);
    filter->ScnFile();
    uint32_t ignored = 0;
    page_count_ = filter->GetPos(0, &ignored);
    kxv::bdt::SetSink(ctx, sink.get());
    if (c_.search) filter->SetSearchText(c_.search_text.c_str(), c_.ignore_case ? 1 : 0);
    if (pages.empty()) {
      for (uint32_t k = 0; k < page_count_ && k < kMostPages; ++k) pages.push_back(k);
    }
    // Each CvtFile draws one page.
    kxv::bdt::SetPageEndAnswers(ctx, {}, 0);
    for (uint32_t page : pages) {
      filter->SetPos(page, 0);
      filter->CvtFile();
    }
    drawn_ = static_cast<uint32_t>(pages.size());
    Check(sink->Finish(&error), "every sink finishes", error);
    Check(sink->PagesEmitted() == drawn_, "a sink emits one page for every page drawn",
          std::to_string(sink->PagesEmitted()) + " emitted, " + std::to_string(drawn_) + " drawn");
    filter.reset();
    kxv::bdt::DestroyContext(ctx);
    return sink;
  }

  uint32_t page_count() const { return page_count_; }
  uint32_t drawn() const { return drawn_; }

 private:
  const FilterCase& c_;
  const OutputCase& o_;
  uint16_t code_page_;
  uint32_t page_count_ = 0;
  uint32_t drawn_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::vector<uint16_t> offered = kxv::bdt::OfferedCodePages();
  if (offered.empty()) return 0;
  const FilterCase c = kxv::fuzz::ParseFilterCase(data, size);
  const OutputCase o = ParseOutputCase(data, size);
  const uint16_t code_page = offered[c.code_page_index % offered.size()];
  kxv::wser::TraceToCallback([](std::string_view) {});

  Drawing drawing(c, o, code_page);
  drawing.Draw(OutputFormat::kText, "out.txt");
  const std::string text = ReadAll(Folder() + "/out.txt");
  std::size_t form_feeds = 0;
  for (char ch : text) form_feeds += ch == '\f' ? 1 : 0;
  Check(form_feeds >= drawing.drawn(), "the text output ends every page with a form feed");

  drawing.Draw(OutputFormat::kSvg, "out.svg");
  drawing.Draw(OutputFormat::kPng, "out.png");

  // The PDF as a render on two threads makes it: two parts put together,
  // which must be the file of one sink drawing the same pages in order.
  std::vector<uint32_t> first;
  std::vector<uint32_t> second;
  for (uint32_t k = 0; k < drawing.page_count() && k < kMostPages; ++k) {
    (k % 2 == 0 ? first : second).push_back(k);
  }
  std::vector<uint32_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  drawing.Draw(OutputFormat::kPdf, "whole.pdf", both);
  std::vector<std::string> parts = {Folder() + "/part0"};
  drawing.Draw(OutputFormat::kPdf, "part0", first, /*pdf_part=*/true);
  if (!second.empty()) {
    drawing.Draw(OutputFormat::kPdf, "part1", second, /*pdf_part=*/true);
    parts.push_back(Folder() + "/part1");
  }
  std::string error;
  const kxv::bdt::OutputOptions joined = drawing.Options(OutputFormat::kPdf, "joined.pdf");
  Check(kxv::bdt::AssemblePdfParts(parts, joined, &error),
        "the PDF parts of a render come together", error);
  Check(ReadAll(joined.path) == ReadAll(Folder() + "/whole.pdf"),
        "the PDF of two parts is the PDF of one sink, byte for byte");
  kxv::wser::TraceOff();
  return 0;
}
