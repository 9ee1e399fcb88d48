// The page loop: draws from the reader's position one page, or a run of
// pages while the rendering library's page ends ask for more.
#include <algorithm>

#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "render/driver.h"
#include "render/interpreter.h"

namespace kxv {
namespace {

#if defined(KXV_TEST_SEAMS)
bool g_bulk_take = true;
#else
constexpr bool g_bulk_take = true;
#endif

// Takes the decoded units in hand before the next control character into
// the pending run, as DispatchChar takes them one by one while the run
// takes plain units (Interpreter::TakesPlainUnits): the reader ends where
// fetching them would leave it, the last of them current.
void TakePlainUnits(Interpreter& f) {
  if (!f.TakesPlainUnits()) return;
  const auto room = static_cast<uint16_t>(Interpreter::kRunUnits - 1 - f.run_length);
  const char16_t* const begin = f.next_unit;
  const char16_t* const p = FindControl(begin, begin + std::min(f.units_left, room));
  if (p == begin) return;
  const auto taken = static_cast<uint16_t>(p - begin);
  std::copy(begin, p, f.run_at);
  f.run_at += taken;
  f.run_length = static_cast<uint16_t>(f.run_length + taken);
  f.current = p[-1];
  f.current_at = p - 1;
  f.units_left = static_cast<uint16_t>(f.units_left - taken);
  f.next_unit = p;
  // As in the scan: the next GetNextChar sets the position afresh while
  // units are left, and reads the next block from it when none are.
  if (f.units_left == 0) f.state.position = f.PosOfUnit(f.decoded_count);
}

}  // namespace

#if defined(KXV_TEST_SEAMS)
void SetDrawBulkTake(bool on) { g_bulk_take = on; }
#endif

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
  ResetTextAttributes();
  BDT_PAG_Begin(bdt, 0);
  BDT_PPS_SetPos(bdt, state.margin_top, state.margin_left);
  BDT_PTX_SVI(bdt, 0);
  BDT_PTX_SIA(bdt, 0);
  BDT_PTX_SetTextColor(bdt, 0);
  BDT_PTX_SetTextOrientation(bdt, 0, 45);
  SelectFont();
  SendTextAttributesAtPageStart();
  // Whatever the reader held, the page is decoded afresh from its first
  // character.
  RestartAt(state.position);
  state.line_no = 0;
  vert_pos = 0;
  // A page drawn alone shows what it shows in a run of pages: a hit that
  // a page end cuts is highlighted up to that end only.
  in_hit = 0;

  for (;;) {
    if (g_bulk_take) TakePlainUnits(*this);
    state.at_end = GetNextChar(1);
    if (state.at_end != 0) break;
    const uint16_t result = DispatchChar();
    if (result == kStop) break;
    if (result == kNewPage) {
      // The handler has ended the page and advanced current_page; the text
      // defaults stay in force, and the reader goes on where it stands.
      SLog("\n-- PAG_Begin");
      state.line_no = 0;
      vert_pos = 0;
      in_hit = 0;
      SaveState();
      BDT_PAG_Begin(bdt, 0);
      SelectFont();
      BDT_PPS_SetPos(bdt, state.margin_top, state.margin_left);
      SendTextAttributesAtPageStart();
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
