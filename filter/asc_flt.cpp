/*
 * Gives a new filter object its default layout settings in st, and releases the buffers and page
 * list it holds when it is destroyed.
 */
#include "filter/asc_flt.h"

#include <new>

#include "filter/allocator.h"
#include "host/kxvwser.h"

AscFlt::AscFlt(uint16_t file, HBdt bdt, HSess sess, FltIo* io)
    : FltBase(file, bdt, sess, io), usFile(file) {
  st.FPos = 0;
  st.usFontId = 416;
  st.usPointSize = 10;
  st.usCpi = 0;
  st.ulFontLid = 7;
  st.ulLineSpacing = 240;
  st.ulLinesPerPage = 60;
  st.ulMarginTop = 720;
  st.ulMarginLeft = 720;
}

// pwcSearchNorm must come from new[], the three buffers from FilterMalloc; any of them may still
// be null.
AscFlt::~AscFlt() {
  if (pbRaw) kxv::FilterFree(pbRaw);
  if (pwcDecoded) kxv::FilterFree(pwcDecoded);
  if (pulOffsets) kxv::FilterFree(pulOffsets);
  if (hPageList) DeleteSList(hPageList);
  delete[] pwcSearchNorm;
}

uint16_t AscFlt::GetFilterCode() { return 2; }

uint16_t AscFlt::SetFile(uint16_t file) {
  usFile = file;
  return 0;
}
