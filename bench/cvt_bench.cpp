// Drawing one page after the scan, as a viewer shows a page it is asked
// for: SetPos and one CvtFile, for the first, the middle and the last page
// of a 100 MB report, into the recording context and into a PDF. The time
// must not depend on the page's place in the file. Bytes processed are the
// page's own bytes.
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
#include "bdt/output/recording_sink.h"
#include "bench/mem_io.h"
#include "filter/factory.h"
#include "host/fltio.h"
#include "wser/wser_host.h"

namespace {

constexpr std::size_t kFileBytes = 100u * 1000u * 1000u;
constexpr std::size_t kColumns = 80;
constexpr std::size_t kLinesPerPage = 60;
constexpr std::size_t kPageBytes = kLinesPerPage * (kColumns + 1) + 1;

// 80-column lines of digits, words and amounts; a form feed after every
// 60 lines, so every page has the same number of bytes.
const std::string& Report() {
  static const std::string doc = [] {
    static const char* const kWords[] = {"account", "balance", "invoice", "ledger",
                                         "total",   "payment", "credit",  "debit"};
    std::string s;
    s.reserve(kFileBytes + kPageBytes);
    uint32_t x = 99;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    char line[kColumns + 32];
    while (s.size() + kPageBytes <= kFileBytes) {
      for (std::size_t row = 0; row < kLinesPerPage; ++row) {
        const uint32_t r = next();
        std::snprintf(line, sizeof line, "%08u %-12s %-12s %14u.%02u %14u.%02u       ",
                      r % 100000000u, kWords[r % 8], kWords[(r >> 8) % 8], r >> 9, r % 100,
                      (r >> 3) % 1000000, (r >> 5) % 100);
        s.append(line, kColumns);
        s += '\n';
      }
      s += '\f';
    }
    return s;
  }();
  return doc;
}

struct MemIoTag {};
using MemIo = kxv::bench::MemIo<MemIoTag>;

// A scanned filter over the report whose every CvtFile draws one page.
class Scanned {
 public:
  Scanned() {
    MemIo::bytes = &Report();
    io_.Read = &MemIo::Read;
    io_.Seek = &MemIo::Seek;
    bdt_ = kxv::bdt::CreateContext(nullptr);
    sess_ = kxv::wser::CreateSession();
    kxv::wser::TraceOff();
    filter_ = GetAscFlt(1, bdt_, sess_, &io_);
    filter_->SetCodePage(1252);
    filter_->OpenFile(0);
    filter_->ScnFile();
    uint32_t unused = 0;
    pages_ = filter_->GetPos(0, &unused);
    kxv::bdt::SetPageEndAnswers(bdt_, {}, 0);
  }
  ~Scanned() {
    kxv::bdt::SetSink(bdt_, nullptr);
    delete filter_;
    kxv::wser::DestroySession(sess_);
    kxv::bdt::DestroyContext(bdt_);
  }
  HBdt bdt() const { return bdt_; }
  uint32_t pages() const { return pages_; }
  void Draw(uint32_t page) {
    filter_->SetPos(page, 0);
    filter_->CvtFile();
  }

 private:
  FltIo io_{};
  HBdt bdt_ = nullptr;
  HSess sess_ = nullptr;
  FltBase* filter_ = nullptr;
  uint32_t pages_ = 0;
};

// The page that state.range(0) names: 0 the first, 1 the middle, 2 the last.
uint32_t PageOf(const benchmark::State& state, uint32_t pages) {
  switch (state.range(0)) {
    case 0:
      return 0;
    case 1:
      return pages / 2;
    default:
      return pages - 1;
  }
}

void BM_CvtPageRecording(benchmark::State& state) {
  Scanned scanned;
  kxv::bdt::RecordingSink sink;
  kxv::bdt::SetSink(scanned.bdt(), &sink);
  const uint32_t page = PageOf(state, scanned.pages());
  for (auto _ : state) {
    sink.Clear();
    scanned.Draw(page);
  }
  state.counters["page"] = page + 1;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPageBytes));
}

void BM_CvtPagePdf(benchmark::State& state) {
  Scanned scanned;
  const char* dir = std::getenv("KXV_BENCH_DIR");
  kxv::bdt::OutputOptions options;
  options.format = kxv::bdt::OutputFormat::kPdf;
  options.path = std::string(dir != nullptr && *dir != 0 ? dir : ".") + "/cvt_bench.pdf";
  options.title = "report";
  std::string error;
  auto sink = kxv::bdt::OpenOutput(options, &error);
  if (!sink) {
    state.SkipWithError(error.c_str());
    return;
  }
  kxv::bdt::SetSink(scanned.bdt(), sink.get());
  const uint32_t page = PageOf(state, scanned.pages());
  for (auto _ : state) scanned.Draw(page);
  kxv::bdt::SetSink(scanned.bdt(), nullptr);
  if (!sink->Finish(&error)) state.SkipWithError(error.c_str());
  std::remove(options.path.c_str());
  state.counters["page"] = page + 1;
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPageBytes));
}

}  // namespace

BENCHMARK(BM_CvtPageRecording)
    ->ArgName("first_middle_last")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CvtPagePdf)
    ->ArgName("first_middle_last")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);
