// The page loop: draws from the reader's position one page, or a run of
// pages while the rendering library's page ends ask for more.
#include "filter/asc_flt.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"

namespace {

constexpr uint16_t kStop = 0;
constexpr uint16_t kNewPage = 2;

}  // namespace

uint16_t AscFlt::CvtFile() {
  SLog("\n ASCCvtFile - ENTER");
  SLog("\n Page = %d \n", ulPage);
  if (fDocBegun == 0) {
    fDocBegun = 1;
    SLog("\n- DOC_Begin");
    BDT_DOC_Begin(hBdt);
  }
  if (st.fEof != 0) {
    BDT_DOC_End(hBdt);
    SLog("\n- DOC_End");
    SLog("\n ASCCvtFile - EOF EXIT");
    return 0;
  }

  SLog("\n-- PAG_Begin");
  SaveState();
  BDT_PAG_Begin(hBdt, 0);
  BDT_PPS_SetPos(hBdt, st.ulMarginTop, st.ulMarginLeft);
  BDT_PTX_SVI(hBdt, 0);
  BDT_PTX_SIA(hBdt, 0);
  BDT_PTX_SetTextColor(hBdt, 0);
  BDT_PTX_SetTextOrientation(hBdt, 0, 45);
  SelectFont();
  // Whatever the reader held, the page is decoded afresh from its first
  // character.
  RestartAt(st.FPos);
  st.ulLineNo = 0;
  ulVertPos = 0;
  // A page drawn alone shows what it shows in a run of pages: a hit that
  // a page end cuts is highlighted up to that end only.
  fInHit = 0;

  for (;;) {
    st.fEof = GetNextChar(1);
    if (st.fEof != 0) break;
    const uint16_t result = DispatchChar();
    if (result == kStop) break;
    if (result == kNewPage) {
      // The handler has ended the page and advanced ulPage; the text
      // defaults stay in force, and the reader goes on where it stands.
      SLog("\n-- PAG_Begin");
      st.ulLineNo = 0;
      ulVertPos = 0;
      fInHit = 0;
      SaveState();
      BDT_PAG_Begin(hBdt, 0);
      SelectFont();
      BDT_PPS_SetPos(hBdt, st.ulMarginTop, st.ulMarginLeft);
    }
  }

  if (st.fEof != 0) {
    if (usRunLen > 0 || usStruckLen > 0 || usHeldLen > 0) FlushRun();
    SLog("\n-- PAG_End");
    ++ulPage;
    BDT_PAG_End(hBdt);
    SLog("\n ASCCvtFile - EOF EXIT");
    SLog("\n- DOC_End");
    BDT_DOC_End(hBdt);
  }
  SLog("\n ASCCvtFile - EXIT");
  return 0;
}
