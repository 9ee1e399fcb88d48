// Character dispatch while a page is drawn: the control codes, the text
// run, the printer's overstrike and the highlight of search hits.
#include "filter/asc_flt.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "render/national_sets.h"

namespace {

// Answers of the handlers: go on, or the page was ended and the caller
// stops (BDT_PAG_End answered 0) or begins the next page.
constexpr uint16_t kStop = 0;
constexpr uint16_t kGoOn = 1;
constexpr uint16_t kNewPage = 2;

using kxv::kFormFeed;
constexpr char16_t kUnderscore = u'_';

bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

void WriteUnits(HBdt bdt, const char16_t* units, uint16_t count, uint16_t style, uint32_t hilited) {
  if (style != 0) {
    BDT_PTX_WriteStruck(bdt, units, count, style, hilited != 0 ? 1 : 0);
  } else if (hilited != 0) {
    BDT_PTX_WriteHilited(bdt, units, count, 0);
  } else {
    BDT_PTX_Write(bdt, units, count, 0);
  }
}

}  // namespace

uint16_t AscFlt::DispatchChar() {
  // Every control code with a handler of its own ends the pending run
  // first, so that text before it keeps the font that was current.
  switch (usChar) {
    case 0:
      FlushRun();
      return OnNUL();
    case 8:
      return OnBS();  // takes the character before it off the run
    case 9:
      FlushRun();
      return OnHT();
    case kxv::kLineFeed:
      FlushRun();
      return OnLF();
    case 11:
      FlushRun();
      return OnVT();
    case kxv::kFormFeed:
      FlushRun();
      return OnFF();
    case 13:
      FlushRun();
      return OnCR();
    case 14:
      FlushRun();
      return OnSO();
    case kxv::kShiftIn:
      FlushRun();
      return OnSI();
    case 17:
      FlushRun();
      return OnDC1();
    case kxv::kDc2:
      FlushRun();
      return OnDC2();
    case 19:
      FlushRun();
      return OnDC3();
    case 20:
      FlushRun();
      return OnDC4();
    case kxv::kEscape:
      FlushRun();
      return OnESC();
    default:
      // Most characters go straight into a plain run: no search text,
      // nothing struck or held, room in the run (its last place is left
      // to AddToRun, which keeps a surrogate pair together).
      if (pwcSearch == nullptr && (usHeldLen | usStruckLen | usRunStyle | st.usCharSet) == 0 &&
          fRunHilited == 0 && usRunLen < kRunUnits - 1) {
        *pwcRun++ = usChar;
        ++usRunLen;
        return kGoOn;
      }
      return OnPrintable();
  }
}

uint16_t AscFlt::OnNUL() {
  SLog("\n---- NUL  ");
  return kGoOn;
}

uint16_t AscFlt::OnBS() {
  SLog("\n---- BS ");
  // A BS right after a BS: the first one's character is struck by nothing.
  if (usStruckLen > 0) WriteStruck();
  if (usHeldLen > 0) {
    awcStruck[0] = usHeld;
    usStruckLen = 1;
    usStruckStyle = 0;
    fStruckHilited = fHeldHilited;
    usHeldLen = 0;
    return kGoOn;
  }
  if (usRunLen == 0) {
    BDT_PPS_BackCell(hBdt, st.ulMarginLeft);
    return kGoOn;
  }
  // The character before the BS waits for the one struck over it, which
  // decides how the cell is drawn; the move back waits with it.
  uint16_t n = 1;
  if (usRunLen >= 2 && IsLowSurrogate(awcRun[usRunLen - 1]) &&
      IsHighSurrogate(awcRun[usRunLen - 2])) {
    n = 2;
  }
  usRunLen = static_cast<uint16_t>(usRunLen - n);
  pwcRun = awcRun + usRunLen;
  for (uint16_t k = 0; k < n; ++k) awcStruck[k] = awcRun[usRunLen + k];
  const uint16_t style = usRunStyle;
  const uint32_t hilited = fRunHilited;
  FlushRun();
  usStruckLen = n;
  usStruckStyle = style;
  fStruckHilited = hilited;
  return kGoOn;
}

uint16_t AscFlt::OnHT() {
  SLog("\n---- HT ");
  BDT_PPS_Tab(hBdt, st.ulMarginLeft);
  return kGoOn;
}

uint16_t AscFlt::OnVT() {
  SLog("\n---- VT ");
  return kGoOn;
}

uint16_t AscFlt::OnCR() {
  SLog("\n---- CR ");
  // Back to the left margin on the same line: what follows overprints.
  BDT_PPS_AMI(hBdt, st.ulMarginLeft);
  return kGoOn;
}

uint16_t AscFlt::OnSO() {
  SLog("\n---- SO ");
  return kGoOn;
}

uint16_t AscFlt::OnDC1() {
  SLog("\n---- DC1  ");
  return kGoOn;
}

uint16_t AscFlt::OnDC3() {
  SLog("\n---- DC3  ");
  return kGoOn;
}

uint16_t AscFlt::OnDC4() {
  SLog("\n---- DC4  ");
  return kGoOn;
}

uint16_t AscFlt::OnSI() {
  SLog("\n---- SI ");
  st.usCpi = 17;
  SelectFont();
  return kGoOn;
}

uint16_t AscFlt::OnDC2() {
  SLog("\n---- DC2  ");
  st.usCpi = 10;
  SelectFont();
  return kGoOn;
}

bool AscFlt::LookAhead() {
  const uint32_t fpos = st.FPos;
  const bool delivered = GetNextChar(1) == 0;
  st.FPos = fpos;
  if (delivered) {
    // Exact also after a refill: the fresh block was read at the peeked
    // character's position, so it stands first in the buffer.
    --pwcNext;
    ++usLeft;
  }
  return delivered;
}

uint16_t AscFlt::OnLF() {
  SLog("\n---- LF ");
  BDT_PPS_AMI(hBdt, st.ulMarginLeft);
  BDT_PPS_RMB(hBdt, st.ulLineSpacing);
  ++st.ulLineNo;
  if (st.usFormByLength != 0) {
    // The paper ends where the form does: the page is full when the line
    // after this one would not fit on it.
    if (LineFitsAfter(st.ulLineSpacing)) return kGoOn;
  } else if (st.ulLineNo < st.ulLinesPerPage) {
    return kGoOn;
  }
  return PageFilled();
}

uint16_t AscFlt::PageFilled() {
  // A form feed right after the page-filling line feed ends the page
  // itself, so that the two make one page break and no empty page.
  if (LookAhead() && usChar == kFormFeed) return kGoOn;
  // Nor do line ends alone after it make a page: the end of the file
  // closes this one.
  if (OnlyBlankLinesLeft()) return kGoOn;
  SLog("\n-- PAG_End");
  ++ulPage;
  const int32_t answer = BDT_PAG_End(hBdt);
  return (answer & 0xFFFF) == 0 ? kStop : kNewPage;
}

uint16_t AscFlt::OnFF() {
  SLog("\n---- FF ");
  // A form feed that is the last character of the file, or that only line
  // ends follow, ends nothing: the driver closes the last page when it
  // meets the end of the file.
  if (!LookAhead() || OnlyBlankLinesLeft()) return kGoOn;
  SLog("\n-- PAG_End");
  ++ulPage;
  const int32_t answer = BDT_PAG_End(hBdt);
  if ((answer & 0xFFFF) == 0) return kStop;
  st.ulLineNo = 0;
  ulVertPos = 0;
  return kNewPage;
}

uint16_t AscFlt::FlushRun() {
  if (usStruckLen > 0) WriteStruck();
  if (usHeldLen > 0) CommitHeld();
  if (usRunLen > 0) {
    // A hit's units reach the trace only as the file's text around them.
    if (fRunHilited == 0) {
      SLog("\n     TEXT: ");
      SLogData(awcRun, 2u * usRunLen);
    }
    WriteUnits(hBdt, awcRun, usRunLen, usRunStyle, fRunHilited);
  }
  usRunLen = 0;
  pwcRun = awcRun;
  usRunStyle = 0;
  fRunHilited = 0;
  return 0;
}

void AscFlt::WriteStruck() {
  if (usRunLen > 0) {
    const uint16_t struck = usStruckLen;
    usStruckLen = 0;  // the run alone
    FlushRun();
    usStruckLen = struck;
  }
  if (fStruckHilited == 0) {
    SLog("\n     TEXT: ");
    SLogData(awcStruck, 2u * usStruckLen);
  }
  WriteUnits(hBdt, awcStruck, usStruckLen, usStruckStyle, fStruckHilited);
  usStruckLen = 0;
  BDT_PPS_BackCell(hBdt, st.ulMarginLeft);
}

void AscFlt::CommitHeld() {
  usHeldLen = 0;
  AddToRun(&usHeld, 1, 0, fHeldHilited);
}

void AscFlt::AddToRun(const char16_t* units, uint16_t count, uint16_t style, uint32_t hilited) {
  if (usRunLen > 0 && (style != usRunStyle || hilited != fRunHilited)) {
    // The text before a hit is written as the hit's own write would find
    // it, without a trace line of its own.
    if (hilited != 0 && fRunHilited == 0 && style == usRunStyle) {
      WriteUnits(hBdt, awcRun, usRunLen, usRunStyle, fRunHilited);
      usRunLen = 0;
      pwcRun = awcRun;
    } else {
      FlushRun();
    }
  }
  // The two units of a surrogate pair go in one run: a high surrogate
  // that would take the run's last place begins the next run.
  if (usRunLen + count > kRunUnits ||
      (count == 1 && IsHighSurrogate(units[0]) && usRunLen == kRunUnits - 1)) {
    FlushRun();
  }
  usRunStyle = style;
  fRunHilited = hilited;
  for (uint16_t k = 0; k < count; ++k) *pwcRun++ = units[k];
  usRunLen = static_cast<uint16_t>(usRunLen + count);
}

uint32_t AscFlt::UnitPos(uint32_t ahead) const {
  return PosOfUnit(static_cast<uint32_t>(usDecoded - 1 - usLeft) + ahead);
}

uint32_t AscFlt::InHighlight() {
  if (fInHit != 0) {
    if (UnitPos(0) < ulHitEnd) return 1;
    fInHit = 0;
  }
  // An empty search text highlights nothing: no unit would stand in it.
  if (pwcSearch == nullptr || usSearchLen == 0 || MatchSearchText() != 1) return 0;
  // Every unit of the hit goes on through the dispatch, so that the layout
  // codes in it keep their effect; the printable ones are drawn
  // highlighted, as the file has them.
  fInHit = 1;
  ulHitEnd = UnitPos(ulHitUnits);
  // Each hit is a write of its own, also right after another.
  if (usRunLen > 0 && fRunHilited != 0) {
    WriteUnits(hBdt, awcRun, usRunLen, usRunStyle, fRunHilited);
    usRunLen = 0;
    pwcRun = awcRun;
  }
  return 1;
}

uint16_t AscFlt::OnPrintable() {
  if (usHeldLen > 0) CommitHeld();
  const uint32_t hilited = InHighlight();
  // The national set of the ESC/P printer draws its own glyphs; the search
  // has matched the file's character.
  if (st.usCharSet != 0) usChar = kxv::NationalGlyph(st.usCharSet, usChar);
  if (usStruckLen > 0) {
    // The character is struck over the one before the BS, in its cell.
    const char16_t x = awcStruck[0];
    const bool single = usStruckLen == 1 && !IsHighSurrogate(usChar) && !IsLowSurrogate(usChar);
    const uint32_t both_hilited = hilited | fStruckHilited;
    if (single && usChar == x) {
      usStruckLen = 0;
      AddToRun(&x, 1, static_cast<uint16_t>(usStruckStyle | kBdtStruckEmphasised), both_hilited);
      return kGoOn;
    }
    if (single && (x == kUnderscore || usChar == kUnderscore)) {
      const char16_t shown = x == kUnderscore ? usChar : x;
      usStruckLen = 0;
      AddToRun(&shown, 1, static_cast<uint16_t>(usStruckStyle | kBdtStruckUnderlined),
               both_hilited);
      return kGoOn;
    }
    // Any other pair: both are drawn in the cell, the later one over.
    WriteStruck();
  }
  if (usRunLen > 0 && usRunStyle != 0 && hilited == fRunHilited) {
    usHeld = usChar;
    usHeldLen = 1;
    fHeldHilited = hilited;
    return kGoOn;
  }
  AddToRun(&usChar, 1, 0, hilited);
  return kGoOn;
}
