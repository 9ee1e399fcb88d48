// Compressing a page's content stream: the literal coder the PDF output
// uses for them against libdeflate at its fastest level, the reference,
// on the same streams in the same run. Bytes per second of stream, and
// the size each gives.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bdt/output/deflate_literals.h"

namespace {

// Content streams like those of a page of dense text: a line of glyphs
// in one-byte codes a line, words, numbers and runs of blanks.
const std::vector<std::string>& Streams() {
  static const std::vector<std::string> streams = [] {
    static const char* const kWords[] = {"account", "ledger", "the",   "message", "server",
                                         "records", "octets", "total", "and",     "of"};
    std::vector<std::string> out;
    uint32_t x = 27;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    for (int page = 0; page < 200; ++page) {
      std::string s = "BT\n/F1 10 Tf\n100.008 Tz\n36 797.89 Td\n";
      for (int line = 0; line < 66; ++line) {
        std::string text = std::to_string(next() % 100000000);
        while (text.size() < 70) {
          text += (next() >> 16) % 4 == 0 ? "     " : " ";
          text += kWords[(next() >> 16) % 10];
        }
        s += "(" + text + (line == 0 ? ")Tj\n0 -12 TD\n" : ")'\n");
      }
      out.push_back(s + "ET\n");
    }
    return out;
  }();
  return streams;
}

void Report(benchmark::State& state, std::size_t in, std::size_t packed) {
  state.SetBytesProcessed(static_cast<int64_t>(in) * static_cast<int64_t>(state.iterations()));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(in);
}

void BM_DeflateLiterals(benchmark::State& state) {
  std::string out;
  std::size_t in = 0, packed = 0;
  for (auto _ : state) {
    in = packed = 0;
    for (const std::string& s : Streams()) {
      kxv::bdt::DeflateLiterals(s, out);
      in += s.size();
      packed += out.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, in, packed);
}

void BM_LibdeflateLevel1(benchmark::State& state) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(1);
  std::string out;
  std::size_t in = 0, packed = 0;
  for (auto _ : state) {
    in = packed = 0;
    for (const std::string& s : Streams()) {
      out.resize(libdeflate_zlib_compress_bound(c, s.size()));
      packed += libdeflate_zlib_compress(c, s.data(), s.size(), out.data(), out.size());
      in += s.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_compressor(c);
  Report(state, in, packed);
}

}  // namespace

BENCHMARK(BM_DeflateLiterals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateLevel1)->Unit(benchmark::kMillisecond);
