// OpenFile: the reader's buffers, the encoding from a byte-order mark, the
// first block, the document's printer state, the page list and the fonts.
#include <cstddef>
#include <cstdint>

#include "filter/allocator.h"
#include "filter/asc_flt.h"
#include "host/code_pages.h"
#include "host/kxvwser.h"

namespace {

constexpr uint32_t kNoMemoryMessage = 1325;

// Takes a buffer of `bytes` unless the object already holds one, so that
// a second OpenFile neither leaks nor loses what the first one took.
template <typename T>
bool Take(T*& buffer, std::size_t bytes) {
  if (buffer == nullptr) buffer = static_cast<T*>(kxv::FilterMalloc(bytes));
  return buffer != nullptr;
}

}  // namespace

uint16_t AscFlt::OpenFile(uint32_t) {
  if (usFile == 0) {
    SLog("\n*** Invalid ASCII file");
    return 0;
  }
  // All three are tried: those that were had stay for the destructor.
  bool have = Take(pbRaw, kBlockBytes);
  have = Take(pwcDecoded, kBlockBytes * sizeof(char16_t)) && have;
  have = Take(pulOffsets, kBlockBytes * sizeof(uint32_t)) && have;
  if (!have) {
    const int32_t exception = SMapperGetException(hSess);
    QvnErrorMessage(hSess, exception, kNoMemoryMessage, 0, 0);
    return 0;
  }

  uint8_t head[kxv::kLongestBom] = {};
  pIo->Seek(usFile, 0, 0);
  uint32_t n = pIo->Read(usFile, sizeof head, head);
  if (n > sizeof head) n = 0;  // the host's error indication, not data
  const kxv::ByteOrderMark bom = kxv::FindByteOrderMark(head, n);
  usBomLen = bom.length;
  if (bom.code_page != 0) st.usCodePage = bom.code_page;

  st.FPos = usBomLen;
  ulLastReadPos = 0;
  usLastBytesRead = 0;
  // Whatever an earlier OpenFile left in hand is not of this reading.
  pbRawNext = nullptr;
  usLeft = 0;
  ReadBlock(st.FPos, st.usCodePage);

  usChar = 0;
  st.ulEmphasis = 0;
  st.ulLineNo = 0;
  ulVertPos = 0;
  st.ulFormLength = 0;
  st.usFormByLength = 0;
  st.usCharSet = 0;
  st.ulSpacingN = 12;
  st.ulSpacingD = 72;
  st.fEof = 0;
  usRunLen = 0;
  pwcRun = awcRun;
  pwcSearch = nullptr;
  usSearchLen = 0;

  // A second OpenFile empties the list it made before instead of making
  // another.
  if (hPageList == nullptr) hPageList = GetSList(sizeof(PageState), hSess);
  if (hPageList != nullptr) LISTClear(hPageList);

  MapFonts();
  fDocBegun = 0;
  return 1;
}
