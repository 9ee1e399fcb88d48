// What finding a file's code page and form costs, against one decoding of
// the same bytes measured in the same run: the choice reads the first
// 4 MB and the last 64 KB of a file however long it is, so its cost is a
// fixed few decodings of those, never a pass over the file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "viewer/document/code_page_choice.h"
#include "viewer/document/decode_sample.h"
#include "viewer/document/form_length.h"

namespace {

constexpr std::size_t kHead = kxv::viewer::kChoiceHeadBytes;
constexpr std::size_t kTail = kxv::viewer::kChoiceTailBytes;
constexpr uint32_t kGigabyte = 1u << 30;

// German words with umlauts in code page 850, lines of CR LF and a form
// feed every 66 lines: a DOS text the detector does not know.
std::string DosText(std::size_t bytes) {
  const std::vector<std::string> words = {
      "Gr\x94\xE1"
      "e",
      "f\x81r",
      "M\x84nner",
      "und",
      "die",
      "\x8E"
      "rger",
      "Datei",
      "ist"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  std::string s;
  s.reserve(bytes + 64);
  for (int line = 1; s.size() < bytes; ++line) {
    for (int w = 0; w < 9; ++w) s += words[pick(rng)] + " ";
    s += line % 66 == 0 ? "\r\n\f" : "\r\n";
  }
  s.resize(bytes);
  return s;
}

const std::string& Head() {
  static const std::string head = DosText(kHead);
  return head;
}
const std::string& Tail() {
  static const std::string tail = DosText(kTail);
  return tail;
}

// The reference: the head decoded once in its code page.
void BM_DecodeHeadOnce(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kxv::viewer::DecodeSample(850, Head()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kHead));
}
BENCHMARK(BM_DecodeHeadOnce)->Unit(benchmark::kMillisecond);

// The code page of a 1 GB DOS file from its head and tail: the checks of
// UTF-8, UTF-16 and EBCDIC, the detector, the scores of the DOS pages.
void BM_DetectDosCodePage(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kxv::viewer::DetectCodePage(Head(), Tail(), kGigabyte, 1252));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (kHead + kTail)));
}
BENCHMARK(BM_DetectDosCodePage)->Unit(benchmark::kMillisecond);

// The form of the same file, from its decoded head.
void BM_FindForm(benchmark::State& state) {
  const std::u16string text = kxv::viewer::DecodeSample(850, Head());
  for (auto _ : state) {
    benchmark::DoNotOptimize(kxv::viewer::FindForm(text, false));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kHead));
}
BENCHMARK(BM_FindForm)->Unit(benchmark::kMillisecond);

}  // namespace
