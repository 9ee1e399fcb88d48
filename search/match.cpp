// The search text and the match rule that both the search and the
// highlight of drawn pages use.
//
// The rule knows the printer's overstrike: a unit followed by BS is struck
// over, and the pair (unit, BS) counts as the one unit after it, so that
// "N BS N A BS A" reads "NA" and "_ BS x" reads "x".
#include <string>

#include "host/kxvbdt.h"
#include "search/matcher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kxv {
namespace {

constexpr char16_t kBackspace = 8;

// The first BS in [p, end), or end; eight units at a time where it can.
const char16_t* FindBackspace(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
  const __m128i bs = _mm_set1_epi16(kBackspace);
  while (end - p >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, bs)));
    if (mask != 0) return p + (__builtin_ctz(mask) >> 1);
    p += 8;
  }
#endif
  while (p != end && *p != kBackspace) ++p;
  return p;
}

enum class Visible { kMatch, kNoMatch, kShort };

// Compares `pattern` (n > 0 units) with the units read from `text` on as
// the overstrike rule reads them, up to `end`. kShort: the units in hand
// end before the rule can tell, and the file may go on (`more`). On a
// match, *span is the number of units the hit takes from `text`.
Visible CompareVisible(HBdt bdt, const char16_t* pattern, uint32_t n, const char16_t* text,
                       const char16_t* end, bool more, uint32_t flags, uint32_t* span) {
  const char16_t* q = text;
  for (uint32_t i = 0; i < n; ++i) {
    for (;;) {
      if (q >= end) return more ? Visible::kShort : Visible::kNoMatch;
      // Whether this unit is struck over shows only in the unit after it.
      if (q + 1 >= end) {
        if (more) return Visible::kShort;
        break;
      }
      if (q[1] != kBackspace) break;
      q += 2;
    }
    // Unit by unit, as the comparison itself goes.
    if (BDT_CompareStrings(bdt, pattern + i, 1, q, 1, flags) != 0) return Visible::kNoMatch;
    ++q;
  }
  *span = static_cast<uint32_t>(q - text);
  return Visible::kMatch;
}

}  // namespace

uint16_t Matcher::SetSearchText(const char16_t* text, uint32_t flags) {
  search_text = text;
  // A null text only stops the highlight; the length stays for later.
  if (text != nullptr) {
    search_length = static_cast<uint16_t>(std::char_traits<char16_t>::length(text));
  }
  search_flags = flags;
  return 0;
}

void Matcher::ReReadAtCurrent() {
  const uint16_t index = static_cast<uint16_t>(decoded_count - 1 - units_left);
  const uint32_t offset = offsets[index];
  // Units before the current one that came from the same character (the
  // first half of a surrogate pair) are decoded again too; passing over
  // them keeps the same unit current, so none is drawn or tested twice.
  uint16_t same_char = 0;
  while (same_char < index && offsets[index - 1 - same_char] == offset) {
    ++same_char;
  }
  RestartAt(PosOfUnit(index));
  if (GetNextChar(1) == 0) {
    for (; same_char > 0; --same_char) {
      if (GetNextChar(1) != 0) break;
    }
  }
}

const char16_t* Matcher::NextBackspace(const char16_t* from) {
  const char16_t* const end = decoded + decoded_count;
  if (from > end) from = end;
  // The block in hand is known by where it was read and its length; the
  // answer holds for every start between the last one and the BS found.
  if (bs_at == nullptr || bs_block_pos != last_read_pos || bs_block_units != decoded_count ||
      from < bs_from || from > bs_at) {
    bs_from = from;
    bs_at = FindBackspace(from, end);
    bs_block_pos = last_read_pos;
    bs_block_units = decoded_count;
  }
  return bs_at;
}

uint16_t Matcher::MatchSearchText() {
  if (search_length > units_left + 1 && last_bytes_read == kBlockBytes) {
    // The hit could run past the decoded units and the file may go on:
    // decode afresh from the current character's first byte.
    ReReadAtCurrent();
  }
  if (search_length > units_left + 1) return 0;
  const uint32_t flags = (search_flags != 0 ? 1u : 0u) | (search_option != 0 ? 2u : 0u);
  const uint32_t n = search_length;
  const char16_t* end = current_at + units_left + 1;
  bool more = last_bytes_read == kBlockBytes;
  // Without a BS among the units after the current one up to the unit
  // behind the text, the units compare as they stand, in place.
  const bool behind_known = current_at + n < end || !more;
  if (n == 0 || (behind_known && NextBackspace(current_at + 1) > current_at + n)) {
    hit_units = n;
    return BDT_CompareStrings(bdt, search_text, search_length, current_at, search_length, flags) ==
                   0
               ? 1
               : 0;
  }
  Visible v = CompareVisible(bdt, search_text, n, current_at, end, more, flags, &hit_units);
  if (v == Visible::kShort) {
    ReReadAtCurrent();
    end = current_at + units_left + 1;
    more = last_bytes_read == kBlockBytes;
    v = CompareVisible(bdt, search_text, n, current_at, end, more, flags, &hit_units);
  }
  return v == Visible::kMatch ? 1 : 0;
}

}  // namespace kxv
