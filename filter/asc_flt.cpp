/*
 * Connects the host's filter interface to the inherited scanning, drawing and search operations.
 * Most methods forward to one of these and return its result, dropping arguments it doesn't take.
 * The destructor releases buffers while the base classes still exist.
 */
#include "filter/asc_flt.h"

#include "host/kxvwser.h"

AscFlt::AscFlt(uint16_t file, HBdt bdt, HSess sess, FltIo* io)
    : FltBase(file, bdt, sess, io), Matcher(file, bdt, io) {}

AscFlt::~AscFlt() {
  // In the order the host expects: the reader's buffers, the page list,
  // the normalised search text.
  ReleaseBuffers();
  ReleasePageList();
  ReleaseSearchText();
}

uint16_t AscFlt::GetFilterCode() { return 2; }

uint16_t AscFlt::SetFile(uint16_t file) {
  file_number = file;
  return 0;
}

uint16_t AscFlt::CvtFile() { return DrawPages(); }

uint16_t AscFlt::ScnFile() { return ScanPages(); }

uint16_t AscFlt::SetSearchText(const char16_t* text, uint32_t flags) {
  return Matcher::SetSearchText(text, flags);
}

uint16_t AscFlt::Search(const char16_t* text, uint32_t flags, uint32_t, uint32_t option) {
  return FindNext(text, flags, option);
}

uint16_t AscFlt::SetPos(uint32_t page, uint32_t) { return GoToPage(page); }

// The value passed in is only logged. The out pointer is written without a check, so it must not
// be null.
uint32_t AscFlt::GetPos(uint32_t value, uint32_t* out) {
  SLog("\n     ASCGetPos(%lx) - ENTER", value);
  *out = 1;
  SLog("\n     ASCGetPos(%lx) - EXIT", current_page);
  return current_page;
}
