// The search text and the match rule that both the search and the
// highlight of drawn pages use.
//
// The rule knows the printer's overstrike: a unit followed by BS is struck
// over, and the pair (unit, BS) counts as the one unit after it, so that
// "N BS N A BS A" reads "NA" and "_ BS x" reads "x". An ANSI control
// sequence (ESC "[" ... final) counts as nothing, so that a word whose
// colour changes within it is found.
#include <cstddef>
#include <new>
#include <string>

#include "host/kxvbdt.h"
#include "input/layout_codes.h"
#include "render/ansi_sequences.h"
#include "search/matcher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kxv {
namespace {

constexpr char16_t kBackspace = 8;

// The first BS or ESC in [p, end), or end; eight units at a time where it
// can.
const char16_t* FindStrikeOrEscape(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
  const __m128i bs = _mm_set1_epi16(kBackspace);
  const __m128i esc = _mm_set1_epi16(kEscape);
  while (end - p >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, bs), _mm_cmpeq_epi16(v, esc))));
    if (mask != 0) return p + (__builtin_ctz(mask) >> 1);
    p += 8;
  }
#endif
  while (p != end && *p != kBackspace && *p != kEscape) ++p;
  return p;
}

enum class Visible { kMatch, kNoMatch, kShort };

// Compares `pattern` (n > 0 units) with the units read from `text` on as
// the overstrike rule reads them, up to `end`. kShort: the units in hand
// end before the rule can tell, and the file may go on (`more`). On a
// match, *span is the number of units the hit takes from `text`.
Visible CompareVisible(HBdt bdt, const char16_t* pattern, uint32_t n, const char16_t* text,
                       const char16_t* end, bool more, uint32_t flags, uint32_t* span,
                       uint64_t* compared) {
  const char16_t* q = text;
  for (uint32_t i = 0; i < n; ++i) {
    for (;;) {
      if (q >= end) return more ? Visible::kShort : Visible::kNoMatch;
      if (*q == kEscape && pattern[i] != kEscape) {
        // A control sequence, read as the interpreter reads it, unless the
        // text itself holds the ESC; any other escape sequence ends the
        // hit.
        if (q + 1 >= end) return more ? Visible::kShort : Visible::kNoMatch;
        if (q[1] != u'[') return Visible::kNoMatch;
        const char16_t* p = q + 2;
        for (uint32_t taken = 0; taken < kControlSequenceUnits; ++taken) {
          if (p >= end) {
            if (more) return Visible::kShort;
            break;
          }
          if (!IsSequenceUnit(*p)) break;
          if (IsFinalUnit(*p++)) break;
        }
        q = p;
        continue;
      }
      // Whether this unit is struck over shows only in the unit after it.
      if (q + 1 >= end) {
        if (more) return Visible::kShort;
        break;
      }
      if (q[1] != kBackspace) break;
      q += 2;
    }
    // Unit by unit, as the comparison itself goes.
    ++*compared;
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
  // A new text may stand where the last one did: nothing known of that
  // one holds for it.
  borders_text = nullptr;
  skip_to = nullptr;
  return 0;
}

bool Matcher::SameUnit(char16_t a, char16_t b, uint32_t flags) {
  ++unit_comparisons;
  return a == b || BDT_CompareStrings(bdt, &a, 1, &b, 1, flags) == 0;
}

bool Matcher::Borders(uint32_t flags) {
  if (search_borders != nullptr && borders_text == search_text && borders_length == search_length &&
      borders_flags == flags) {
    return true;
  }
  delete[] search_borders;
  search_borders = new (std::nothrow) uint16_t[static_cast<std::size_t>(search_length) + 1];
  skip_to = nullptr;
  if (search_borders == nullptr) return false;
  borders_text = search_text;
  borders_length = search_length;
  borders_flags = flags;
  // The classic table, from the text alone.
  search_borders[0] = 0;
  if (search_length > 0) search_borders[1] = 0;
  uint16_t k = 0;
  for (uint32_t i = 1; i < search_length; ++i) {
    while (k > 0 && !SameUnit(search_text[i], search_text[k], flags)) k = search_borders[k];
    if (SameUnit(search_text[i], search_text[k], flags)) ++k;
    search_borders[i + 1] = k;
  }
  return true;
}

bool Matcher::MatchesInPlace(const char16_t* at, uint32_t flags) {
  return ComparePrefix(at, search_length, flags) == search_length &&
         BDT_CompareStrings(bdt, search_text, search_length, at, search_length, flags) == 0;
}

uint32_t Matcher::ComparePrefix(const char16_t* at, uint32_t available, uint32_t flags) {
  const uint32_t n = search_length;
  if (n == 0) return 0;
  if (!Borders(flags)) {
    // Without the table, each start is compared in full.
    uint32_t k = 0;
    while (k < n && k < available && SameUnit(search_text[k], at[k], flags)) ++k;
    return k < n && k < available ? kMismatch : k;
  }
  uint32_t from = 0;
  const bool known = skip_to != nullptr && skip_block_pos == last_read_pos &&
                     skip_block_units == decoded_count && skip_code_page == state.code_page &&
                     at >= skip_from && at <= skip_to;
  if (known && at < skip_to) return kMismatch;
  if (known) from = skip_known;
  uint32_t k = from;
  const uint32_t limit = n < available ? n : available;
  while (k < limit && SameUnit(search_text[k], at[k], flags)) ++k;
  // (What was known may reach past the units in hand.)
  if (k >= limit) {
    // Every unit in hand stands for the text: a hit, or one that may run
    // past them. What is known holds where the comparison goes on.
    skip_from = at;
    skip_to = at;
    skip_known = static_cast<uint16_t>(k < n ? k : n - 1);
    NoteSkipBlock();
    return k < n ? k : n;
  }
  skip_to = nullptr;
  if (k == 0) return kMismatch;
  // The units from `at` on stand for the text's first k: the next start
  // that can hold it is where their longest border begins.
  skip_from = at + 1;
  skip_to = at + (k - search_borders[k]);
  skip_known = search_borders[k];
  NoteSkipBlock();
  return kMismatch;
}

void Matcher::NoteSkipBlock() {
  skip_block_pos = last_read_pos;
  skip_block_units = decoded_count;
  skip_code_page = state.code_page;
}

void Matcher::ReReadAtCurrent() {
  // What is known of the units ahead holds in the fresh block too, which
  // begins with the current unit.
  const bool keep_skip = skip_to != nullptr && skip_block_pos == last_read_pos &&
                         skip_block_units == decoded_count && skip_to >= current_at &&
                         skip_from <= current_at;
  const std::ptrdiff_t skip_ahead = keep_skip ? skip_to - current_at : 0;
  skip_to = nullptr;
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
  if (keep_skip && same_char == 0 && skip_ahead <= units_left + 1) {
    skip_from = current_at;
    skip_to = current_at + skip_ahead;
    NoteSkipBlock();
  }
}

const char16_t* Matcher::NextStrikeOrEscape(const char16_t* from) {
  const char16_t* const end = decoded + decoded_count;
  if (from > end) from = end;
  // The block in hand is known by where it was read and its length; the
  // answer holds for every start between the last one and the BS found.
  if (bs_at == nullptr || bs_block_pos != last_read_pos || bs_block_units != decoded_count ||
      from < bs_from || from > bs_at) {
    bs_from = from;
    bs_at = FindStrikeOrEscape(from, end);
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
  // Without a BS or ESC among the units after the current one up to the unit
  // behind the text, the units compare as they stand, in place.
  bool behind_known = current_at + n < end || !more;
  if (n == 0 || (behind_known && NextStrikeOrEscape(current_at + 1) > current_at + n)) {
    hit_units = n;
    return MatchesInPlace(current_at, flags) ? 1 : 0;
  }
  if (!behind_known && NextStrikeOrEscape(current_at + 1) >= end) {
    // No BS in hand, and the unit behind the text is not: the units in
    // hand decide, unless they all stand for the text, and then the block
    // is decoded afresh from here, so that the whole hit is.
    const auto available = static_cast<uint32_t>(end - current_at);
    if (ComparePrefix(current_at, available, flags) == kMismatch) return 0;
    ReReadAtCurrent();
    end = current_at + units_left + 1;
    more = last_bytes_read == kBlockBytes;
    behind_known = current_at + n < end || !more;
    if (behind_known && NextStrikeOrEscape(current_at + 1) > current_at + n) {
      hit_units = n;
      return MatchesInPlace(current_at, flags) ? 1 : 0;
    }
  }
  Visible v = CompareVisible(bdt, search_text, n, current_at, end, more, flags, &hit_units,
                             &unit_comparisons);
  if (v == Visible::kShort) {
    ReReadAtCurrent();
    end = current_at + units_left + 1;
    more = last_bytes_read == kBlockBytes;
    v = CompareVisible(bdt, search_text, n, current_at, end, more, flags, &hit_units,
                       &unit_comparisons);
  }
  return v == Visible::kMatch ? 1 : 0;
}

}  // namespace kxv
