// The search walk: from the reader's position to the next hit, breaking
// pages with the same handlers as the scan so that the page stays right.
#include <cstddef>
#include <new>
#include <string>

#include "filter/asc_flt.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "input/layout_dispatch.h"
#include "search/search_walk.h"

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
void TakeUnit(AscFlt& f, const char16_t* unit) {
  const char16_t* const end = f.pwcNext + f.usLeft;
  f.usChar = *unit;
  f.pwcChar = unit;
  f.usLeft = static_cast<uint16_t>(end - unit - 1);
  f.pwcNext = unit + 1;
  f.st.FPos = f.PosOfUnit(static_cast<uint32_t>(f.usDecoded - f.usLeft));
}

// Tests the decoded units in hand one by one, as the walk would fetch and
// test them, while neither a refill nor the match rule's re-read can be
// due: up to the first layout code, and short of the last units that a
// hit could run past and of the units before a BS. Calls BDT_CompareStrings for each unit exactly
// as MatchSearchText would. Answers true on a hit, the hit's unit current; else the reader stands
// where fetching the units tested would leave it.
bool TestUnitsInHand(AscFlt& f) {
  const char16_t* const begin = f.pwcNext;
  const char16_t* const end = begin + f.usLeft;
  const std::ptrdiff_t need = f.usSearchLen > 0 ? f.usSearchLen : 1;
  // The last unit with room behind it for the text and the unit after it,
  // short of any BS there: a unit followed by BS is struck over, which the
  // match rule reads apart.
  if (end - begin < need + 1) return false;
  const char16_t* const bs = f.NextBackspace(begin + 1);
  if (bs - begin < need + 1) return false;
  const char16_t* const last = bs - need - 1;
  const uint32_t flags = (f.ulSearchFlags != 0 ? 1u : 0u) | (f.ulSearchOption != 0 ? 2u : 0u);
  // Copies, so that the opaque call does not force them to be read again.
  const HBdt bdt = f.hBdt;
  const char16_t* const search = f.pwcSearch;
  const int32_t length = f.usSearchLen;
  const char16_t* p = begin;
  for (; p <= last; ++p) {
    if (kxv::IsLayoutCode(*p)) break;
    if (BDT_CompareStrings(bdt, search, length, p, length, flags) == 0) {
      TakeUnit(f, p);
      return true;
    }
  }
  if (p != begin) TakeUnit(f, p - 1);
  return false;
}

}  // namespace

#if defined(KXV_TEST_SEAMS)
namespace kxv {

void SetSearchFastWalk(bool on) { g_fast_walk = on; }

}  // namespace kxv
#endif

uint16_t AscFlt::Search(const char16_t* text, uint32_t flags, uint32_t, uint32_t option) {
  ulSearchOption = option;
  delete[] pwcSearchNorm;
  pwcSearchNorm = NormalizedCopy(hBdt, text);
  // Without a normalised copy the caller's text is searched as it is.
  SetSearchText(pwcSearchNorm != nullptr ? pwcSearchNorm : text, flags);
  // No re-read of the match rule until this walk has read a full block.
  usLastBytesRead = 0;
  SLog("\n ASCSearch - ENTER");

  if (st.fEof != 0) {
    BDT_PAG_End(hBdt);
    return 0;
  }
  st.ulLineNo = 0;
  ulVertPos = 0;
  for (;;) {
    if (g_fast_walk && TestUnitsInHand(*this)) return 1;
    st.fEof = GetNextChar(1);
    if (st.fEof != 0) {
      BDT_PAG_End(hBdt);
      return 0;
    }
    const uint16_t result = kxv::OnLayoutCode(*this);
    if (result == kxv::kNotLayoutCode) {
      if (MatchSearchText() == 1) return 1;
      continue;
    }
    if (result == 0) return 0;
    if (result == 2) {
      st.ulLineNo = 0;
      ulVertPos = 0;
    }
  }
}
