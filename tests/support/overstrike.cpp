/*
 * Reads text in which a BS strikes over the unit before it: ReadsAt matches a text at one place
 * and passes over struck units, while DrawnUnits builds the whole run of units that show.
 */
#include "tests/support/overstrike.h"

namespace kxv::test {

namespace {

constexpr char16_t kBs = 8;

bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// The codes the drawing hands to handlers of their own.
bool IsHandledControl(char16_t c) {
  return c == 0 || (c >= 8 && c <= 15) || (c >= 17 && c <= 20) || c == 27;
}

}  // namespace

bool ReadsAt(const std::u16string& units, std::size_t i, const std::u16string& text,
             std::size_t* span) {
  std::size_t q = i;
  for (char16_t want : text) {
    while (q + 1 < units.size() && units[q + 1] == kBs) q += 2;
    // For the units A BS B and the text "B" from 0, the loop above moves q to 2, so the span is 3.
    if (q >= units.size() || units[q] != want) return false;
    ++q;
  }
  if (span != nullptr) *span = q - i;
  return true;
}

std::u16string DrawnUnits(const std::u16string& units, const std::vector<bool>& skipped) {
  std::u16string out;
  bool after_text = false;  // the unit before was text, the last of `out`
  bool struck = false;      // a BS followed that text unit
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (skipped[i] || (IsHandledControl(c) && c != kBs)) {
      after_text = struck = false;
      continue;
    }
    if (c == kBs) {
      // A second BS in a row clears the mark, as after_text is false by then.
      struck = after_text && !struck;
      after_text = false;
      continue;
    }
    if (struck && !out.empty() && !IsSurrogate(out.back()) && !IsSurrogate(c)) {
      const char16_t x = out.back();
      if (x == c || x == u'_' || c == u'_') {
        // Both _ BS A and A BS _ leave A.
        out.back() = x == u'_' ? c : x;
        struck = false;
        after_text = true;
        continue;
      }
    }
    out.push_back(c);
    struck = false;
    after_text = true;
  }
  return out;
}

}  // namespace kxv::test
