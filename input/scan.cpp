// The page scan: one walk over the whole file with drawing off, storing
// the printer state at the start of every page.
#include "input/scan.h"

#include "filter/asc_flt.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "input/layout_dispatch.h"

namespace {

using kxv::FindLayoutCode;

#if defined(KXV_TEST_SEAMS)
bool g_bulk_skip = true;
#else
constexpr bool g_bulk_skip = true;
#endif

// Passes over the decoded units before the next layout code as if each
// had been fetched and skipped: the reader ends where the last fetch of
// them would leave it, the last of them current.
void SkipPlainUnits(AscFlt& f) {
  const char16_t* const begin = f.pwcNext;
  const char16_t* const end = begin + f.usLeft;
  const char16_t* const p = FindLayoutCode(begin, end);
  if (p == begin) return;
  const auto skipped = static_cast<uint16_t>(p - begin);
  f.usChar = p[-1];
  f.pwcChar = p - 1;
  f.usLeft = static_cast<uint16_t>(f.usLeft - skipped);
  f.pwcNext = p;
  // While units are left, the GetNextChar that follows sets FPos afresh
  // before anything reads it; only when none are left does it read the
  // next block from FPos, which must then stand after the last unit.
  if (f.usLeft == 0) f.st.FPos = f.PosOfUnit(f.usDecoded);
}

// The characters of one page; answers when a handler ended the page or
// the file ended (fEof set).
template <bool kBulk>
void ScanPage(AscFlt& f) {
  for (;;) {
    if constexpr (kBulk) SkipPlainUnits(f);
    f.st.fEof = f.GetNextChar(1);
    if (f.st.fEof != 0) return;
    const uint16_t result = kxv::OnLayoutCode(f);
    // 0 and 2 both mean the handler ended the page; the scan goes on with
    // the next one whatever BDT_PAG_End answered.
    if (result != 1 && result != kxv::kNotLayoutCode) return;
  }
}

}  // namespace

#if defined(KXV_TEST_SEAMS)
namespace kxv {

void SetScanBulkSkip(bool on) { g_bulk_skip = on; }

}  // namespace kxv
#endif

uint16_t AscFlt::ScnFile() {
  SLog("\n AscScnFile - ENTER");
  BDT_DOC_Imaging(hBdt, 0);
  BDT_DOC_Begin(hBdt);

  ulPage = 0;
  st.FPos = usBomLen;
  ulLastReadPos = 0;
  usLastBytesRead = usBomLen;
  pbRawNext = nullptr;
  usLeft = 0;
  pwcNext = pwcDecoded;
  st.fEof = 0;

  const bool bulk = g_bulk_skip;
  while (st.fEof == 0) {
    SaveState();
    BDT_PAG_Begin(hBdt, 0);
    st.ulLineNo = 0;
    ulVertPos = 0;
    if (bulk) {
      ScanPage<true>(*this);
    } else {
      ScanPage<false>(*this);
    }
  }
  ++ulPage;
  BDT_PAG_End(hBdt);

  SLog("\n- DOC_End");
  BDT_DOC_End(hBdt);
  BDT_DOC_Imaging(hBdt, 1);
  SLog("\n ASCScnFile - EXIT");
  return 0;
}
