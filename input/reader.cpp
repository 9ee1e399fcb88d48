// The reader: the file in blocks, translated to UTF-16, handed out one
// unit at a time with the byte position of the next unit in FPos.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "filter/asc_flt.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kCarriageReturn = 13;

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

// Translates the piece from pbRawNext to pbRawEnd into pwcDecoded; the
// translation's answer.
uint16_t TranslatePiece(AscFlt& f, uint16_t code_page) {
  const uint8_t* const start = f.pbRawNext;
  char16_t* out = f.pwcDecoded;
  const uint16_t status =
      BDT_PTX_TranslateBytes(f.hBdt, code_page, &out, f.pwcDecoded + AscFlt::kBlockBytes,
                             &f.pbRawNext, f.pbRawEnd, f.pulOffsets, 0);
  f.usBytesTranslated = static_cast<uint16_t>(f.pbRawNext - start);
  f.usDecoded = static_cast<uint16_t>(out - f.pwcDecoded);
  f.usLeft = f.usDecoded;
  f.pwcNext = f.pwcDecoded;
  if (f.pbRawNext == f.pbRawEnd) f.pbRawNext = nullptr;
  return status;
}

// A piece that holds only the first bytes of a character (the translation
// worked but wrote nothing): the bytes behind it in the file are read into
// the block, until the character is whole or the file is seen to end. At
// the end the bytes can never make a character and are handed out as one
// U+FFFD, so that no byte of the file is lost.
void CompleteCutCharacter(AscFlt& f, uint16_t code_page, uint16_t status) {
  while (status == 0 && f.usDecoded == 0 && f.pbRawNext != nullptr) {
    uint8_t* const end = f.pbRaw + (f.pbRawEnd - f.pbRaw);
    const auto room = static_cast<uint32_t>(f.pbRaw + AscFlt::kBlockBytes - end);
    if (room == 0) return;
    const uint32_t pos = f.ulLastReadPos + static_cast<uint32_t>(f.pbRawEnd - f.pbRawNext);
    SLog("\n ASCII ReadFromFilePos = %d, usLastBytesRead = %d ", pos,
         static_cast<uint32_t>(f.usLastBytesRead));
    f.pIo->Seek(f.usFile, pos, 0);
    uint32_t count = f.pIo->Read(f.usFile, room, end);
    if (count > room) count = 0;
    SLog(" read = %d bytes \n", count);
    if (count == 0) {
      f.pwcDecoded[0] = kReplacement;
      f.pulOffsets[0] = 0;
      f.usDecoded = f.usLeft = 1;
      f.usBytesTranslated = static_cast<uint16_t>(f.pbRawEnd - f.pbRawNext);
      f.pwcNext = f.pwcDecoded;
      f.pbRawNext = nullptr;
      return;
    }
    f.pbRawEnd += count;
    f.usLastBytesRead = static_cast<uint16_t>(f.usLastBytesRead + count);
    status = TranslatePiece(f, code_page);
  }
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
  st.FPos = PosOfUnit(static_cast<uint32_t>(usDecoded - usLeft));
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
    CompleteCutCharacter(*this, code_page, TranslatePiece(*this, code_page));
    return;
  }
  ulLastReadPos += usBytesTranslated;
  TranslatePiece(*this, code_page);
  // A rest that yields nothing is a character cut by the end of the bytes
  // read. The file may go on behind them, so the character is read whole
  // from a block that begins with it. Done once, so that no call can spin.
  if (usDecoded == 0) {
    pbRawNext = nullptr;
    if (!ReadFreshBlock(*this, ulLastReadPos + usBytesTranslated)) return;
    CompleteCutCharacter(*this, code_page, TranslatePiece(*this, code_page));
  }
}

void AscFlt::RestartAt(uint32_t pos) {
  st.FPos = pos;
  ulLastReadPos = pos;
  usLastBytesRead = 0;
  pbRawNext = nullptr;
  usLeft = 0;
}

bool AscFlt::OnlyBlankLinesLeft() {
  // OnLF ends a page at this line feed.
  const int32_t lines = std::max(st.ulLinesPerPage, 1);
  int32_t feeds = 0;
  // Whether the rest is still blank after `unit`.
  const auto blank = [&feeds, lines](char16_t unit) {
    if (unit == kxv::kLineFeed) return ++feeds < lines;
    return unit == kCarriageReturn;
  };
  for (const char16_t* p = pwcNext; p != pwcNext + usLeft; ++p) {
    if (!blank(*p)) return false;
  }
  // The units in hand are all blank: the answer lies in the blocks behind
  // them. The next block read begins at `start`, so that what is read
  // while it lasts can be given back without reading it again.
  const uint32_t start = st.FPos;
  if (usLeft > 0) RestartAt(start);
  feeds = 0;
  uint32_t taken = 0;
  for (;;) {
    if (GetNextChar(1) != 0) return true;
    ++taken;
    if (!blank(usChar)) break;
  }
  if (pwcNext - pwcDecoded == static_cast<std::ptrdiff_t>(taken)) {
    pwcNext = pwcDecoded;
    usLeft = static_cast<uint16_t>(usLeft + taken);
    st.FPos = start;
  } else {
    RestartAt(start);
  }
  return false;
}
