// Drawing a 2 MB line-printer report through the filter into each output
// format: pages per second, the whole document drawn by one CvtFile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bdt/include/kxv/bdt_host.h"
#include "bdt/include/kxv/output.h"
#include "bench/mem_io.h"
#include "filter/factory.h"
#include "host/fltio.h"
#include "wser/wser_host.h"

namespace {

// Generation stops at the first page end at or past this size, so the text runs slightly over 2
// MB; the reserve in Report leaves 8192 bytes for that last page.
constexpr std::size_t kReportBytes = 2u << 20;

// A report: a heading on every page, then lines of columns (numbers,
// names, amounts, dates), 60 lines to a page and a form feed after each.
const std::string& Report() {
  // Built on the first call and kept for the whole run, so every benchmark here draws the same
  // text and pointers to it stay valid.
  static const std::string doc = [] {
    std::string s;
    s.reserve(kReportBytes + 8192);
    // A fixed seed gives the same report on each run, which keeps timings comparable.
    uint32_t x = 2024;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    char line[160];
    for (uint32_t page = 1; s.size() < kReportBytes; ++page) {
      std::snprintf(line, sizeof line,
                    "ACME LEDGER SYSTEMS           ACCOUNTS RECEIVABLE AGING REPORT"
                    "               PAGE %5u\r\n\r\n",
                    page);
      s += line;
      s += "  ACCOUNT  CUSTOMER NAME              INVOICE     DATE         AMOUNT"
           "      BALANCE  STATUS\r\n";
      for (int row = 0; row < 56; ++row) {
        // The low bits of such a generator repeat after short cycles, so they are shifted out
        // before the value is used.
        const uint32_t r = next() >> 8;
        char name[24];
        for (int i = 0; i < 22; ++i) {
          // Blanks fall at 6, 13 and 20, giving words of six letters and a last single letter.
          name[i] = (i % 7 == 6) ? ' ' : static_cast<char>('A' + (next() >> 16) % 26);
        }
        name[22] = 0;
        // Months come out as 1 to 12 and days as 1 to 28, so each date exists. A row is OVERDUE
        // when the low two bits of r are zero, about one in four, which gives the highlighted run
        // its matches.
        std::snprintf(line, sizeof line,
                      "  %07u  %s  INV%06u  2026-%02u-%02u  %10u.%02u %10u.%02u  %s\r\n",
                      r % 10000000, name, r % 1000000, 1 + r % 12, 1 + r % 28, r % 100000, r % 100,
                      (r >> 3) % 100000, (r >> 5) % 100, (r & 3) == 0 ? "OVERDUE" : "OK");
        s += line;
      }
      s += "\f";
    }
    return s;
  }();
  return doc;
}

struct MemIoTag {};
using MemIo = kxv::bench::MemIo<MemIoTag>;

// An unset and an empty TMPDIR both lead to /tmp.
std::string OutputPath(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + name;
}

void Render(benchmark::State& state, kxv::bdt::OutputFormat format, const char* name,
            const char16_t* highlight, kxv::bdt::FitMode fit = kxv::bdt::FitMode::kOff) {
  FltIo io{};
  // The bytes are a static of MemIo, not part of io, so they are set before the filter can read.
  // The call also builds the report outside the timed loop.
  MemIo::bytes = &Report();
  io.Read = &MemIo::Read;
  io.Seek = &MemIo::Seek;
  HBdt bdt = kxv::bdt::CreateContext(nullptr);
  HSess sess = kxv::wser::CreateSession();
  FltBase* filter = GetAscFlt(1, bdt, sess, &io);
  filter->SetCodePage(1252);
  filter->SetPointSize(0);  // 12 characters per inch
  filter->OpenFile(0);
  // Opening and scanning happen once, before timing; the loop measures drawing and output only.
  filter->ScnFile();
  if (highlight != nullptr) {
    filter->SetSearchText(highlight,
                          static_cast<uint32_t>(std::char_traits<char16_t>::length(highlight)));
  }

  kxv::bdt::OutputOptions options;
  options.format = format;
  options.path = OutputPath(name);
  // Page numbers wrap at four, so page 5 takes the name of page 1 and a long report leaves few
  // files.
  options.page_path = [name](uint32_t n) { return OutputPath(name) + std::to_string(n % 4); };
  options.title = "report";
  options.fit = fit;
  uint32_t pages = 0;
  for (auto _ : state) {
    std::string error;
    auto sink = kxv::bdt::OpenOutput(options, &error);
    if (!sink) {
      state.SkipWithError(error.c_str());
      break;
    }
    kxv::bdt::SetSink(bdt, sink.get());
    // Each pass starts again at page 0, wherever the last one ended.
    filter->SetPos(0, 0);
    filter->CvtFile();
    if (!sink->Finish(&error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    // The context holds only a raw pointer, so it is cleared before the sink is destroyed at the
    // end of the iteration.
    kxv::bdt::SetSink(bdt, nullptr);
    pages = sink->PagesEmitted();
  }
  state.counters["pages"] = pages;
  // The library divides this total by the elapsed time: 700 pages drawn 10 times in 2 s give 3500
  // per second.
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  delete filter;
  kxv::wser::DestroySession(sess);
  kxv::bdt::DestroyContext(bdt);
  std::remove(options.path.c_str());
}

void BM_RenderPdf(benchmark::State& state) {
  Render(state, kxv::bdt::OutputFormat::kPdf, "kxv_render_bench.pdf", nullptr);
}
void BM_RenderPdfHighlighted(benchmark::State& state) {
  Render(state, kxv::bdt::OutputFormat::kPdf, "kxv_render_bench_hl.pdf", u"OVERDUE");
}
// Each page held and measured before it is drawn, against BM_RenderPdf.
void BM_RenderPdfFitted(benchmark::State& state) {
  Render(state, kxv::bdt::OutputFormat::kPdf, "kxv_render_bench_fit.pdf", nullptr,
         kxv::bdt::FitMode::kAuto);
}
void BM_RenderText(benchmark::State& state) {
  Render(state, kxv::bdt::OutputFormat::kText, "kxv_render_bench.txt", nullptr);
}

}  // namespace

BENCHMARK(BM_RenderPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPdfHighlighted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPdfFitted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderText)->Unit(benchmark::kMillisecond)->UseRealTime();
