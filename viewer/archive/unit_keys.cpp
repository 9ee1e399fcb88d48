/*
 * Folds UTF-16 units that compare as equal into classes and turns text into trigrams of the class
 * keys. The key table is either built with the rendering library's comparison on first use and
 * then shared by the whole process, or read back from its text form. The trigram builder does not
 * refuse control characters and gives just an empty list for a text without a trigram, so a caller
 * has to ask the narrowing check about those cases.
 */
#include "viewer/archive/unit_keys.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "host/kxvbdt.h"
#include "viewer/common/utf.h"
#include "viewer/document/bdt_context.h"

namespace kxv::viewer {

namespace {

// Wider than char16_t on purpose: a 16-bit counter would wrap at 0xFFFF and the loops up to this
// bound would never end.
constexpr uint32_t kUnits = 0x10000;

// Finds the representative of a unit's class, halving the path on the way so that later lookups
// are short. A root is its own parent.
uint32_t Root(std::vector<uint32_t>& parent, uint32_t u) {
  while (parent[u] != u) {
    parent[u] = parent[parent[u]];
    u = parent[u];
  }
  return u;
}

bool IsControl(char16_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

}  // namespace

const UnitKeys& UnitKeys::Get() {
  static const UnitKeys keys = Made();
  return keys;
}

std::string UnitKeys::Text() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(4 * kUnits, '0');
  for (uint32_t u = 0; u < kUnits; ++u) {
    // The highest digit comes first: a key of 0x0041 is written as 0041, starting at offset 4 * u.
    for (int d = 0; d < 4; ++d) text[4 * u + d] = kHex[(keys_[u] >> (12 - 4 * d)) & 0xF];
  }
  return text;
}

std::optional<UnitKeys> UnitKeys::FromText(std::string_view text) {
  if (text.size() != 4 * kUnits) return std::nullopt;
  UnitKeys keys;
  for (uint32_t u = 0; u < kUnits; ++u) {
    uint32_t k = 0;
    for (int d = 0; d < 4; ++d) {
      const char c = text[4 * u + d];
      // Only lower-case digits pass, as Text writes no others; one wrong character refuses the
      // whole table.
      const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (v < 0) return std::nullopt;
      k = k * 16 + static_cast<uint32_t>(v);
    }
    keys.keys_[u] = static_cast<char16_t>(k);
  }
  return keys;
}

// Each comparison orders the units by a key of its own and answers 0 for
// units of one key; sorting by it puts each class of equal units in one
// run. The union of the classes of all comparisons gives the archive's
// keys: the smallest unit of each.
UnitKeys UnitKeys::Made() {
  UnitKeys made;
  const ScopedContext context(ContextSettingsFor(1252, LayoutSettings{}));
  const HBdt h = context.get();
  std::vector<uint32_t> parent(kUnits);
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<char16_t> order(kUnits);
  for (uint32_t flags = 1; flags <= 3; ++flags) {
    std::iota(order.begin(), order.end(), char16_t{0});
    const auto less = [&](char16_t a, char16_t b) {
      return a != b && BDT_CompareStrings(h, &a, 1, &b, 1, flags) < 0;
    };
    std::sort(order.begin(), order.end(), less);
    for (uint32_t i = 1; i < kUnits; ++i) {
      // The run is sorted, so a neighbour that is not less is equal.
      if (!less(order[i - 1], order[i])) {
        const uint32_t a = Root(parent, order[i - 1]);
        const uint32_t b = Root(parent, order[i]);
        // The smaller root stays the root, which makes it the smallest unit of its class. If 0x61
        // and 0x41 compare equal, both get the key 0x41. Unions carry over from one flags value to
        // the next.
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
    }
  }
  for (uint32_t u = 0; u < kUnits; ++u) {
    made.keys_[u] = static_cast<char16_t>(Root(parent, u));
  }
  return made;
}

std::string UnitKeys::KeysUtf8(std::u16string_view text) const {
  std::u16string keyed(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) keyed[i] = keys_[text[i]];
  return Utf16ToUtf8(keyed);
}

bool IndexCanNarrow(std::u16string_view text) {
  for (const char16_t u : text) {
    if (IsControl(u)) return false;
  }
  // Whether a trigram is free of the underscore does not hang on the keys.
  for (std::size_t i = 0, run = 0; i < text.size(); ++i) {
    // The second half of a pair adds nothing to the run, which counts characters, not units.
    const bool low =
        text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && IsHighSurrogate(text[i - 1]);
    if (low) continue;
    // An underscore starts the count again: "ab_cd" has runs of 2 and 2 and fails, "ab_cde"
    // reaches 3.
    run = text[i] == kAnyUnit ? 0 : run + 1;
    if (run >= 3) return true;
  }
  return false;
}

std::vector<std::string> KeyTrigrams(std::u16string_view text) {
  return KeyTrigrams(UnitKeys::Get(), text);
}

std::vector<std::string> KeyTrigrams(const UnitKeys& keys, std::u16string_view text) {
  // The characters, each with its units.
  std::vector<std::u16string_view> chars;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = IsHighSurrogate(text[i]) && i + 1 < text.size() ? 2 : 1;
    chars.push_back(text.substr(i, n));
    i += n;
  }
  std::vector<std::string> trigrams;
  for (std::size_t i = 0; i + 3 <= chars.size(); ++i) {
    std::u16string three;
    for (std::size_t k = 0; k < 3; ++k) three += chars[i + k];
    if (three.find(kAnyUnit) != std::u16string::npos) continue;
    std::string t = keys.KeysUtf8(three);
    if (std::find(trigrams.begin(), trigrams.end(), t) == trigrams.end()) {
      trigrams.push_back(std::move(t));
    }
  }
  return trigrams;
}

}  // namespace kxv::viewer
