// Character dispatch while a page is drawn: the control codes, the text
// run and the highlight of search hits.
#include "filter/asc_flt.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"

namespace {

// Answers of the handlers: go on, or the page was ended and the caller
// stops (BDT_PAG_End answered 0) or begins the next page.
constexpr uint16_t kStop = 0;
constexpr uint16_t kGoOn = 1;
constexpr uint16_t kNewPage = 2;

constexpr char16_t kFormFeed = 12;

}  // namespace

uint16_t AscFlt::DispatchChar() {
  // Every control code with a handler of its own ends the pending run
  // first, so that text before it keeps the font that was current.
  switch (usChar) {
    case 0: FlushRun(); return OnNUL();
    case 8: FlushRun(); return OnBS();
    case 9: FlushRun(); return OnHT();
    case 10: FlushRun(); return OnLF();
    case 11: FlushRun(); return OnVT();
    case 12: FlushRun(); return OnFF();
    case 13: FlushRun(); return OnCR();
    case 14: FlushRun(); return OnSO();
    case 15: FlushRun(); return OnSI();
    case 17: FlushRun(); return OnDC1();
    case 18: FlushRun(); return OnDC2();
    case 19: FlushRun(); return OnDC3();
    case 20: FlushRun(); return OnDC4();
    case 27: FlushRun(); return OnESC();
    default: return OnPrintable();
  }
}

uint16_t AscFlt::OnNUL() {
  SLog("\n---- NUL  ");
  return kGoOn;
}

uint16_t AscFlt::OnBS() {
  SLog("\n---- BS ");
  return kGoOn;
}

uint16_t AscFlt::OnHT() {
  SLog("\n---- HT ");
  return kGoOn;
}

uint16_t AscFlt::OnVT() {
  SLog("\n---- VT ");
  return kGoOn;
}

uint16_t AscFlt::OnCR() {
  SLog("\n---- CR ");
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
  if (st.ulLineNo < st.ulLinesPerPage) return kGoOn;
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
  return kNewPage;
}

uint16_t AscFlt::FlushRun() {
  if (usRunLen > 0) {
    SLog("\n     TEXT: ");
    SLogData(awcRun, 2u * usRunLen);
    BDT_PTX_Write(hBdt, awcRun, usRunLen, 0);
  }
  usRunLen = 0;
  pwcRun = awcRun;
  return 0;
}

uint16_t AscFlt::OnPrintable() {
  // An empty search text highlights nothing: a hit of length 0 would pass
  // over 65535 units below.
  if (pwcSearch != nullptr && usSearchLen > 0 && MatchSearchText() == 1) {
    if (usRunLen > 0) BDT_PTX_Write(hBdt, awcRun, usRunLen, 0);
    usRunLen = 0;
    pwcRun = awcRun;
    // The file's own units are drawn, which may differ from the search
    // text where the comparison treats different units as equal.
    BDT_PTX_WriteHilited(hBdt, pwcChar, usSearchLen, 0);
    // The match stands whole in the decoded buffer, so this cannot meet
    // the end of the file.
    GetNextChar(static_cast<uint16_t>(usSearchLen - 1));
    return kGoOn;
  }
  // The two units of a surrogate pair go in one run: a high surrogate
  // that would take the run's last place begins the next run.
  const bool high_surrogate = usChar >= 0xD800 && usChar <= 0xDBFF;
  if (usRunLen >= kRunUnits || (high_surrogate && usRunLen == kRunUnits - 1)) FlushRun();
  *pwcRun++ = usChar;
  ++usRunLen;
  return kGoOn;
}
