// The page loop: draws from the reader's position one page, or a run of
// pages while the rendering library's page ends ask for more.
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "render/interpreter.h"

namespace kxv {

uint16_t Interpreter::DrawPages() {
  SLog("\n ASCCvtFile - ENTER");
  SLog("\n Page = %d \n", current_page);
  if (document_begun == 0) {
    document_begun = 1;
    SLog("\n- DOC_Begin");
    BDT_DOC_Begin(bdt);
  }
  if (state.at_end != 0) {
    BDT_DOC_End(bdt);
    SLog("\n- DOC_End");
    SLog("\n ASCCvtFile - EOF EXIT");
    return 0;
  }

  SLog("\n-- PAG_Begin");
  SaveState();
  BDT_PAG_Begin(bdt, 0);
  BDT_PPS_SetPos(bdt, state.margin_top, state.margin_left);
  BDT_PTX_SVI(bdt, 0);
  BDT_PTX_SIA(bdt, 0);
  BDT_PTX_SetTextColor(bdt, 0);
  BDT_PTX_SetTextOrientation(bdt, 0, 45);
  SelectFont();
  // Whatever the reader held, the page is decoded afresh from its first
  // character.
  RestartAt(state.position);
  state.line_no = 0;
  // A page drawn alone shows what it shows in a run of pages: a hit that
  // a page end cuts is highlighted up to that end only.
  in_hit = 0;

  for (;;) {
    state.at_end = GetNextChar(1);
    if (state.at_end != 0) break;
    const uint16_t result = DispatchChar();
    if (result == kStop) break;
    if (result == kNewPage) {
      // The handler has ended the page and advanced current_page; the text
      // defaults stay in force, and the reader goes on where it stands.
      SLog("\n-- PAG_Begin");
      state.line_no = 0;
      in_hit = 0;
      SaveState();
      BDT_PAG_Begin(bdt, 0);
      SelectFont();
      BDT_PPS_SetPos(bdt, state.margin_top, state.margin_left);
    }
  }

  if (state.at_end != 0) {
    if (run_length > 0 || struck_length > 0 || held_length > 0) FlushRun();
    SLog("\n-- PAG_End");
    ++current_page;
    BDT_PAG_End(bdt);
    SLog("\n ASCCvtFile - EOF EXIT");
    SLog("\n- DOC_End");
    BDT_DOC_End(bdt);
  }
  SLog("\n ASCCvtFile - EXIT");
  return 0;
}

}  // namespace kxv
