// The page scan: one walk over the whole file with drawing off, storing
// the printer state at the start of every page.
#include "render/scan.h"

#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "render/interpreter.h"
#include "render/layout_dispatch.h"

namespace kxv {
namespace {

#if defined(KXV_TEST_SEAMS)
bool g_bulk_skip = true;
#else
constexpr bool g_bulk_skip = true;
#endif

// Passes over the decoded units before the next layout code as if each
// had been fetched and skipped: the reader ends where the last fetch of
// them would leave it, the last of them current.
void SkipPlainUnits(Interpreter& f) {
  const char16_t* const begin = f.next_unit;
  const char16_t* const end = begin + f.units_left;
  const char16_t* const p = FindLayoutCode(begin, end);
  if (p == begin) return;
  const auto skipped = static_cast<uint16_t>(p - begin);
  f.current = p[-1];
  f.current_at = p - 1;
  f.units_left = static_cast<uint16_t>(f.units_left - skipped);
  f.next_unit = p;
  // While units are left, the GetNextChar that follows sets the position afresh
  // before anything reads it; only when none are left does it read the
  // next block from the position, which must then stand after the last unit.
  if (f.units_left == 0) f.state.position = f.PosOfUnit(f.decoded_count);
}

// The characters of one page; answers when a handler ended the page or
// the file ended (at_end set).
template <bool kBulk>
void ScanPage(Interpreter& f) {
  for (;;) {
    if constexpr (kBulk) SkipPlainUnits(f);
    f.state.at_end = f.GetNextChar(1);
    if (f.state.at_end != 0) return;
    const uint16_t result = OnLayoutCode(f);
    // 0 and 2 both mean the handler ended the page; the scan goes on with
    // the next one whatever BDT_PAG_End answered.
    if (result != 1 && result != kNotLayoutCode) return;
  }
}

}  // namespace

#if defined(KXV_TEST_SEAMS)
void SetScanBulkSkip(bool on) { g_bulk_skip = on; }
#endif

uint16_t Interpreter::ScanPages() {
  SLog("\n AscScnFile - ENTER");
  BDT_DOC_Imaging(bdt, 0);
  BDT_DOC_Begin(bdt);

  current_page = 0;
  state.position = bom_length;
  last_read_pos = 0;
  last_bytes_read = bom_length;
  raw_next = nullptr;
  units_left = 0;
  next_unit = decoded;
  state.at_end = 0;
  if (asa_carriage_control) SkipFirstCarriageControl();

  const bool bulk = g_bulk_skip;
  while (state.at_end == 0) {
    SaveState();
    BDT_PAG_Begin(bdt, 0);
    state.line_no = 0;
    vert_pos = 0;
    if (bulk) {
      ScanPage<true>(*this);
    } else {
      ScanPage<false>(*this);
    }
  }
  ++current_page;
  BDT_PAG_End(bdt);

  SLog("\n- DOC_End");
  BDT_DOC_End(bdt);
  BDT_DOC_Imaging(bdt, 1);
  SLog("\n ASCScnFile - EXIT");
  return 0;
}

}  // namespace kxv
