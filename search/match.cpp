// The search text and the match rule that both the search and the
// highlight of drawn pages use.
#include <string>

#include "filter/asc_flt.h"
#include "host/kxvbdt.h"

uint16_t AscFlt::SetSearchText(const char16_t* text, uint32_t flags) {
  pwcSearch = text;
  // A null text only stops the highlight; the length stays for later.
  if (text != nullptr) {
    usSearchLen =
        static_cast<uint16_t>(std::char_traits<char16_t>::length(text));
  }
  ulSearchFlags = flags;
  return 0;
}

uint16_t AscFlt::MatchSearchText() {
  if (usSearchLen > usLeft + 1 && usLastBytesRead == kBlockBytes) {
    // The hit could run past the decoded units and the file may go on:
    // decode afresh from the current character's first byte.
    const uint16_t index = static_cast<uint16_t>(usDecoded - 1 - usLeft);
    const uint32_t offset = pulOffsets[index];
    // Units before the current one that came from the same character (the
    // first half of a surrogate pair) are decoded again too; passing over
    // them keeps the same unit current, so none is drawn or tested twice.
    uint16_t same_char = 0;
    while (same_char < index && pulOffsets[index - 1 - same_char] == offset) {
      ++same_char;
    }
    RestartAt(ulLastReadPos + offset);
    if (GetNextChar(1) == 0) {
      for (; same_char > 0; --same_char) {
        if (GetNextChar(1) != 0) break;
      }
    }
  }
  if (usSearchLen > usLeft + 1) return 0;
  const uint32_t flags = (ulSearchFlags != 0 ? 1u : 0u) |
                         (ulSearchOption != 0 ? 2u : 0u);
  return BDT_CompareStrings(hBdt, pwcSearch, usSearchLen, pwcChar, usSearchLen,
                            flags) == 0
             ? 1
             : 0;
}
