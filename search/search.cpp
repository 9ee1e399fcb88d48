// The search walk: from the reader's position to the next hit, breaking
// pages with the same handlers as the scan so that the page stays right.
#include <cstddef>
#include <new>
#include <string>

#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "render/layout_dispatch.h"
#include "search/matcher.h"
#include "search/search_walk.h"

namespace kxv {
namespace {

#if defined(KXV_TEST_SEAMS)
bool g_fast_walk = true;
#else
constexpr bool g_fast_walk = true;
#endif

// Normalises `text` into a buffer of its own, or answers null when no
// buffer could be had.
char16_t* NormalizedCopy(HBdt bdt, const char16_t* text) {
  const std::size_t length = std::char_traits<char16_t>::length(text);
  char16_t* copy = new (std::nothrow) char16_t[length + 1];
  if (copy == nullptr) return nullptr;
  const int32_t capacity = static_cast<int32_t>(length + 1);
  const int32_t n = BDT_NormalizeString(bdt, text, -1, copy, capacity);
  if (n >= capacity) {
    // The normalised text and its zero do not fit: once more, in a buffer
    // of its own length.
    delete[] copy;
    copy = new (std::nothrow) char16_t[static_cast<std::size_t>(n) + 1];
    if (copy == nullptr) return nullptr;
    BDT_NormalizeString(bdt, text, -1, copy, n);
  }
  copy[n] = 0;
  return copy;
}

// Makes the unit at `unit`, which stands in the decoded units in hand, the
// current character, as GetNextChar(1) would when it reached it.
void TakeUnit(Matcher& f, const char16_t* unit) {
  const char16_t* const end = f.next_unit + f.units_left;
  f.current = *unit;
  f.current_at = unit;
  f.units_left = static_cast<uint16_t>(end - unit - 1);
  f.next_unit = unit + 1;
  f.state.position = f.PosOfUnit(static_cast<uint32_t>(f.decoded_count - f.units_left));
}

// Tests the decoded units in hand one by one, as the walk would fetch and
// test them, while neither a refill nor the match rule's re-read can be
// due: up to the first layout code, and short of the last units that a
// hit could run past and of the units before a BS or ESC. Calls BDT_CompareStrings for each unit
// exactly as MatchSearchText would. Answers true on a hit, the hit's unit current; else the reader
// stands where fetching the units tested would leave it.
bool TestUnitsInHand(Matcher& f) {
  const char16_t* const begin = f.next_unit;
  const char16_t* const end = begin + f.units_left;
  const std::ptrdiff_t need = f.search_length > 0 ? f.search_length : 1;
  // The last unit with room behind it for the text and the unit after it,
  // short of any BS or ESC there: a unit followed by BS is struck over, which the
  // match rule reads apart.
  if (end - begin < need + 1) return false;
  const char16_t* const bs = f.NextStrikeOrEscape(begin + 1);
  if (bs - begin < need + 1) return false;
  const char16_t* const last = bs - need - 1;
  const uint32_t flags = (f.search_flags != 0 ? 1u : 0u) | (f.search_option != 0 ? 2u : 0u);
  const char16_t* p = begin;
  for (; p <= last; ++p) {
    if (IsLayoutCode(*p)) break;
    if (f.MatchesInPlace(p, flags)) {
      TakeUnit(f, p);
      return true;
    }
  }
  if (p != begin) TakeUnit(f, p - 1);
  return false;
}

}  // namespace

#if defined(KXV_TEST_SEAMS)
void SetSearchFastWalk(bool on) { g_fast_walk = on; }
#endif

uint16_t Matcher::FindNext(const char16_t* text, uint32_t flags, uint32_t option) {
  search_option = option;
  delete[] search_normalized;
  search_normalized = NormalizedCopy(bdt, text);
  // Without a normalised copy the caller's text is searched as it is.
  SetSearchText(search_normalized != nullptr ? search_normalized : text, flags);
  // No re-read of the match rule until this walk has read a full block.
  last_bytes_read = 0;
  SLog("\n ASCSearch - ENTER");

  if (state.at_end != 0) {
    BDT_PAG_End(bdt);
    return 0;
  }
  state.line_no = 0;
  vert_pos = 0;
  for (;;) {
    if (g_fast_walk && TestUnitsInHand(*this)) return 1;
    state.at_end = GetNextChar(1);
    if (state.at_end != 0) {
      BDT_PAG_End(bdt);
      return 0;
    }
    const uint16_t result = OnLayoutCode(*this);
    if (result == kNotLayoutCode) {
      if (MatchSearchText() == 1) return 1;
      continue;
    }
    if (result == 0) return 0;
    if (result == 2) {
      state.line_no = 0;
      vert_pos = 0;
    }
  }
}

void Matcher::ReleaseSearchText() {
  delete[] search_normalized;
  search_normalized = nullptr;
}

}  // namespace kxv
