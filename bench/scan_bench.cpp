// The walks over a whole file: the page scan, with and without its bulk
// skip over plain text, and a search for a text that is not there.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bdt/include/kxv/bdt_host.h"
#include "bench/mem_io.h"
#include "filter/factory.h"
#include "host/fltio.h"
#include "render/scan.h"
#include "wser/wser_host.h"

namespace {

constexpr std::size_t kFileBytes = 100u << 20;

// A report-like document: lines of words ended by CR LF, a form feed
// every 60 lines, and now and then a pitch code.
const std::string& Document() {
  static const std::string doc = [] {
    std::string s;
    s.reserve(kFileBytes + 256);
    uint32_t x = 12345;
    std::size_t line = 0;
    while (s.size() < kFileBytes) {
      for (int col = 0; col < 72; ++col) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = (x >> 16) % 32;
        s.push_back(r < 5 ? ' ' : static_cast<char>('a' + r % 26));
      }
      if (++line % 17 == 0) s.push_back('\x0F');
      s += "\r\n";
      if (line % 60 == 0) s.push_back('\f');
    }
    return s;
  }();
  return doc;
}

// The document behind the host's file functions.
struct MemIoTag {};
using MemIo = kxv::bench::MemIo<MemIoTag>;

class Opened {
 public:
  Opened() {
    MemIo::bytes = &Document();
    io_.Read = &MemIo::Read;
    io_.Seek = &MemIo::Seek;
    bdt_ = kxv::bdt::CreateContext(nullptr);
    sess_ = kxv::wser::CreateSession();
    filter_ = GetAscFlt(1, bdt_, sess_, &io_);
    filter_->SetCodePage(1252);
    filter_->OpenFile(0);
  }
  ~Opened() {
    delete filter_;
    kxv::wser::DestroySession(sess_);
    kxv::bdt::DestroyContext(bdt_);
  }
  FltBase& filter() { return *filter_; }

 private:
  FltIo io_{};
  HBdt bdt_ = nullptr;
  HSess sess_ = nullptr;
  FltBase* filter_ = nullptr;
};

void ScanFile(benchmark::State& state, bool bulk) {
  Opened opened;
  kxv::SetScanBulkSkip(bulk);
  uint32_t pages = 0;
  for (auto _ : state) {
    opened.filter().ScnFile();
    uint32_t one = 0;
    pages = opened.filter().GetPos(0, &one);
  }
  kxv::SetScanBulkSkip(true);
  state.counters["pages"] = pages;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(Document().size()));
}

void BM_ScnFile(benchmark::State& state) { ScanFile(state, true); }
void BM_ScnFileUnitByUnit(benchmark::State& state) { ScanFile(state, false); }

void BM_SearchAbsent(benchmark::State& state) {
  Opened opened;
  opened.filter().ScnFile();
  for (auto _ : state) {
    opened.filter().SetPos(0, 0);
    benchmark::DoNotOptimize(opened.filter().Search(u"no such text", 0, 0, 0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(Document().size()));
}

}  // namespace

BENCHMARK(BM_ScnFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScnFileUnitByUnit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchAbsent)->Unit(benchmark::kMillisecond)->UseRealTime();
