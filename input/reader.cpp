// The reader: the file in blocks, translated to UTF-16, handed out one
// unit at a time with the byte position of the next unit in FPos.
#include <cstdint>

#include "filter/asc_flt.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"

namespace {

// Reads the block at `pos` into pbRaw; false when the read got no byte.
bool ReadFreshBlock(AscFlt& f, uint32_t pos) {
  SLog("\n ASCII ReadFromFilePos = %d, usLastBytesRead = %d ", pos,
       static_cast<uint32_t>(f.usLastBytesRead));
  f.ulLastReadPos = pos;
  SLog("\n ASCII ulLastReadPos = %d ", f.ulLastReadPos);
  f.pIo->Seek(f.usFile, pos, 0);
  uint32_t count = f.pIo->Read(f.usFile, AscFlt::kBlockBytes, f.pbRaw);
  // More than was asked is the host's error indication, not data.
  if (count > AscFlt::kBlockBytes) count = 0;
  f.usLastBytesRead = static_cast<uint16_t>(count);
  SLog(" read = %d bytes \n", count);
  if (count == 0) {
    f.usLeft = 0;
    return false;
  }
  f.pbRawNext = f.pbRaw;
  f.pbRawEnd = f.pbRaw + count;
  return true;
}

// Translates the piece from pbRawNext to pbRawEnd into pwcDecoded.
void TranslatePiece(AscFlt& f, uint16_t code_page) {
  const uint8_t* const start = f.pbRawNext;
  char16_t* out = f.pwcDecoded;
  BDT_PTX_TranslateBytes(f.hBdt, code_page, &out,
                         f.pwcDecoded + AscFlt::kBlockBytes, &f.pbRawNext,
                         f.pbRawEnd, f.pulOffsets, 0);
  f.usBytesTranslated = static_cast<uint16_t>(f.pbRawNext - start);
  f.usDecoded = static_cast<uint16_t>(out - f.pwcDecoded);
  f.usLeft = f.usDecoded;
  f.pwcNext = f.pwcDecoded;
  if (f.pbRawNext == f.pbRawEnd) f.pbRawNext = nullptr;
}

}  // namespace

uint16_t AscFlt::GetNextChar(uint16_t n) {
  if (n == 0) return 0;
  if (usLeft < n) ReadBlock(st.FPos, 0);
  if (usLeft < n) {
    usChar = 0;
    usLeft = 0;
    return 1;
  }
  usChar = *pwcNext;
  pwcChar = pwcNext;
  usLeft = static_cast<uint16_t>(usLeft - n);
  const uint32_t next = static_cast<uint32_t>(usDecoded - usLeft);
  st.FPos = next < usDecoded ? ulLastReadPos + pulOffsets[next]
                             : ulLastReadPos + usBytesTranslated;
  pwcNext += n;
  return 0;
}

void AscFlt::ReadBlock(uint32_t read_from_file_pos, uint16_t code_page) {
  // Without its buffers (OpenFile failed or never ran) the reader has
  // nothing to read into and stands at the end of the file.
  if (pbRaw == nullptr || pwcDecoded == nullptr || pulOffsets == nullptr) {
    usLeft = 0;
    return;
  }
  if (pbRawNext == nullptr) {
    if (!ReadFreshBlock(*this, read_from_file_pos)) return;
    TranslatePiece(*this, code_page);
    return;
  }
  ulLastReadPos += usBytesTranslated;
  TranslatePiece(*this, code_page);
  // A rest that yields nothing is a character cut by the end of the bytes
  // read. The file may go on behind them, so the character is read whole
  // from a block that begins with it; only a fresh block that still yields
  // nothing is the end. Done once, so that no call can spin.
  if (usDecoded == 0) {
    pbRawNext = nullptr;
    if (!ReadFreshBlock(*this, ulLastReadPos + usBytesTranslated)) return;
    TranslatePiece(*this, code_page);
  }
}

void AscFlt::RestartAt(uint32_t pos) {
  st.FPos = pos;
  ulLastReadPos = pos;
  usLastBytesRead = 0;
  pbRawNext = nullptr;
  usLeft = 0;
}
