// The search walk: from the reader's position to the next hit, breaking
// pages with the same handlers as the scan so that the page stays right.
#include <new>
#include <string>

#include "filter/asc_flt.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"

namespace {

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

}  // namespace

uint16_t AscFlt::Search(const char16_t* text, uint32_t flags, uint32_t,
                        uint32_t option) {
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
  for (;;) {
    st.fEof = GetNextChar(1);
    if (st.fEof != 0) {
      BDT_PAG_End(hBdt);
      return 0;
    }
    uint16_t result = 1;
    switch (usChar) {
      case 10: result = OnLF(); break;
      case 12: result = OnFF(); break;
      case 15: result = OnSI(); break;
      case 18: result = OnDC2(); break;
      case 27: result = OnESC(); break;
      default:
        if (MatchSearchText() == 1) return 1;
        continue;
    }
    if (result == 0) return 0;
    if (result == 2) st.ulLineNo = 0;
  }
}
