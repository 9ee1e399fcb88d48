// BDT_CompareStrings as the search and the highlight call it: for every
// printable character while a search text is set, almost always failing at
// the first unit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "host/kxvbdt.h"

namespace {

// Slides a window of the pattern's six units along the text. No window starts with R, so with
// flags 0 each comparison can take the early return in BDT_CompareStrings, while flags 1 and 3 go
// on to CompareUnits.
void CompareFirstUnitMismatch(benchmark::State& state, uint32_t flags) {
  const std::u16string pattern = u"R\u00E9sum\u00E9";
  const std::u16string text = u"abcdefghijklmnopqrstuvwxyz0123456789";
  const auto n = static_cast<int32_t>(pattern.size());
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        BDT_CompareStrings(nullptr, pattern.data(), n, text.data() + i, n, flags));
    // 36 units less 6 give starts 0 to 29, so the last window ends at index 34, inside the text.
    i = (i + 1) % (text.size() - pattern.size());
  }
}

void BM_CompareMismatch_Exact(benchmark::State& state) { CompareFirstUnitMismatch(state, 0); }
void BM_CompareMismatch_IgnoreCase(benchmark::State& state) { CompareFirstUnitMismatch(state, 1); }
void BM_CompareMismatch_IgnoreCaseAndMarks(benchmark::State& state) {
  CompareFirstUnitMismatch(state, 3);
}

// A match cannot be settled before the last of the six units, so this measures a full-length
// comparison.
void BM_CompareMatch_IgnoreCaseAndMarks(benchmark::State& state) {
  const std::u16string pattern = u"R\u00E9sum\u00E9";
  const std::u16string text = u"resume";
  const auto n = static_cast<int32_t>(pattern.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(BDT_CompareStrings(nullptr, pattern.data(), n, text.data(), n, 3));
  }
}

BENCHMARK(BM_CompareMismatch_Exact);
BENCHMARK(BM_CompareMismatch_IgnoreCase);
BENCHMARK(BM_CompareMismatch_IgnoreCaseAndMarks);
BENCHMARK(BM_CompareMatch_IgnoreCaseAndMarks);

}  // namespace
