// The comparison runs for every printable character while a search text is
// set, and almost always fails at the first unit. So each flag combination
// has a table of 65536 keys, built once on first use, and comparing is
// looking keys up; ICU is asked only while a table is built.
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "bdt/text/text_services.h"

namespace kxv::bdt {

namespace {

using KeyTable = std::array<char16_t, 0x10000>;

bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

char16_t Fold(char16_t u) {
  if (IsSurrogate(u)) return u;
  const UChar32 f = u_foldCase(u, U_FOLD_CASE_DEFAULT);
  return f <= 0xFFFF ? static_cast<char16_t>(f) : u;
}

// The base letter of a precomposed unit, else the unit itself.
char16_t Base(const UNormalizer2* nfd, char16_t u) {
  if (IsSurrogate(u)) return u;
  UChar parts[32];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = unorm2_getDecomposition(nfd, u, parts, 32, &err);
  if (U_FAILURE(err) || n < 2 || IsSurrogate(parts[0]) ||
      u_charType(parts[0]) == U_NON_SPACING_MARK) {
    return u;
  }
  for (int32_t i = 1; i < n; ++i) {
    if (u_charType(parts[i]) != U_NON_SPACING_MARK) return u;
  }
  return parts[0];
}

std::unique_ptr<KeyTable> BuildKeys(uint32_t flags) {
  auto keys = std::make_unique<KeyTable>();
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  const bool case_blind = (flags & kCompareIgnoreCase) != 0;
  const bool mark_blind = (flags & kCompareIgnoreDiacritics) != 0 && U_SUCCESS(err);
  for (uint32_t i = 0; i < 0x10000; ++i) {
    char16_t k = static_cast<char16_t>(i);
    if (case_blind) k = Fold(k);
    // Folding again after taking the base: a letter that does not fold may
    // have a capital as its base (U+0130, whose base is I).
    if (mark_blind) k = Base(nfd, k);
    if (case_blind) k = Fold(k);
    (*keys)[i] = k;
  }
  return keys;
}

std::atomic<const KeyTable*> tables[4];

// Kept out of line so that the comparison's own frame stays small.
[[gnu::noinline]] const KeyTable& BuildOnce(uint32_t flags) {
  static std::mutex building;
  std::lock_guard<std::mutex> lock(building);
  const KeyTable* keys = tables[flags].load(std::memory_order_relaxed);
  if (keys == nullptr) {
    // Lives until the process ends, as the tables of ICU do.
    keys = BuildKeys(flags).release();
    tables[flags].store(keys, std::memory_order_release);
  }
  return *keys;
}

// The table of a flag combination. After the first call this is one
// acquire load: the comparison's fast path must not pay for a lock.
const KeyTable& Keys(uint32_t flags) {
  const KeyTable* keys = tables[flags].load(std::memory_order_acquire);
  return keys != nullptr ? *keys : BuildOnce(flags);
}

int32_t Sign(int32_t d) { return static_cast<int32_t>(d > 0) - static_cast<int32_t>(d < 0); }

}  // namespace

int32_t CompareUnits(const char16_t* pattern, int32_t pattern_length, const char16_t* text,
                     int32_t text_length, uint32_t flags) {
  if (pattern == nullptr || text == nullptr || pattern_length <= 0 ||
      pattern_length != text_length) {
    return 1;
  }
  flags &= kCompareIgnoreCase | kCompareIgnoreDiacritics;
  if (flags == 0) {
    for (int32_t i = 0; i < pattern_length; ++i) {
      if (pattern[i] != text[i]) return Sign(pattern[i] - text[i]);
    }
    return 0;
  }
  const KeyTable& keys = Keys(flags);
  for (int32_t i = 0; i < pattern_length; ++i) {
    const char16_t p = pattern[i];
    const char16_t t = text[i];
    if (p != t && keys[p] != keys[t]) return Sign(keys[p] - keys[t]);
  }
  return 0;
}

}  // namespace kxv::bdt
