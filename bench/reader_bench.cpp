// The reader's speed: every unit of a 100 MB file through GetNextChar.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "bdt/include/kxv/bdt_host.h"
#include "filter/asc_flt.h"
#include "wser/wser_host.h"

namespace {

// Builds a file of at least 100 MB in memory and times an AscFlt stepping through it, once as code
// page 1252 and once as UTF-8 with a byte order mark. The filter reads through two callbacks over
// one global document, so one run at a time can own it.
constexpr std::size_t kFileBytes = 100u * 1000u * 1000u;

struct BenchFile {
  std::string bytes;
  uint32_t pos = 0;
};
// Global because the callbacks get only a file number, which they ignore, and no pointer to a
// document.
BenchFile g_file;

uint32_t BenchRead(uint16_t, uint32_t count, void* buffer) {
  const auto size = static_cast<uint32_t>(g_file.bytes.size());
  // The end is tested first, since the unsigned size - pos would wrap once pos is beyond it.
  const uint32_t n = g_file.pos >= size ? 0 : std::min(count, size - g_file.pos);
  std::memcpy(buffer, g_file.bytes.data() + g_file.pos, n);
  g_file.pos += n;
  return n;
}

int32_t BenchSeek(uint16_t, uint32_t position, int32_t) {
  g_file.pos = position;
  return 0;
}

// Appends whole cycles, so the result can overshoot: 46-byte lines end at 100000044 bytes.
std::string Fill(const std::string& head, const std::string& cycle) {
  std::string out = head;
  out.reserve(kFileBytes + cycle.size());
  while (out.size() < kFileBytes) out += cycle;
  return out;
}

void ReadWholeFile(benchmark::State& state, const std::string& bytes, uint16_t code_page) {
  g_file.bytes = bytes;
  kxv::wser::TraceOff();
  FltIo io{};
  io.Read = &BenchRead;
  io.Seek = &BenchSeek;
  HBdt bdt = kxv::bdt::CreateContext(nullptr);
  HSess sess = kxv::wser::CreateSession();
  {
    // The inner scope destroys the filter before the session and context it was given.
    AscFlt f(1, bdt, sess, &io);
    if (code_page != 0) f.SetCodePage(code_page);
    if (f.OpenFile(0) != 1) state.SkipWithError("OpenFile failed");
    uint64_t units = 0;
    for (auto _ : state) {
      // Each pass rewinds to just behind the byte order mark.
      f.RestartAt(f.bom_length);
      while (f.GetNextChar(1) == 0) ++units;
      benchmark::DoNotOptimize(f.current);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["MB"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(bytes.size()) / 1e6,
        benchmark::Counter::kIsRate);
    // units sums over all passes, hence the division.
    state.counters["units"] = static_cast<double>(units) / static_cast<double>(state.iterations());
  }
  kxv::wser::DestroySession(sess);
  kxv::bdt::DestroyContext(bdt);
  g_file.bytes.clear();
  // clear() alone may keep the 100 MB allocated.
  g_file.bytes.shrink_to_fit();
}

void BM_ReaderSingleByte(benchmark::State& state) {
  ReadWholeFile(state, Fill("", "The quick brown fox jumps over the lazy dog.\r\n"), 1252);
}

// The literal is split before "e" because a hex escape would swallow that letter as another digit.
void BM_ReaderUtf8(benchmark::State& state) {
  // Mostly Latin text with accented letters, a euro sign and an emoji.
  ReadWholeFile(state,
                Fill("\xEF\xBB\xBF",
                     "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                     "e 5 \xE2\x82\xAC "
                     "\xF0\x9F\x98\x80 caf\xC3\xA9\n"),
                0);
}

}  // namespace

BENCHMARK(BM_ReaderSingleByte)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReaderUtf8)->Unit(benchmark::kMillisecond)->MinTime(2.0);
