// Placeholder until the layout settings land.
#include "filter/asc_flt.h"
void AscFlt::SetPointSize(uint16_t) {}
void AscFlt::SetFontId(uint16_t) {}
void AscFlt::SetFontName(const char16_t*) {}
void AscFlt::SetCodePage(uint16_t) {}
void AscFlt::SetMarginLeft(uint32_t) {}
void AscFlt::SetLinesPerInch(uint16_t) {}
void AscFlt::SetLinesPerPage(uint16_t) {}
void AscFlt::SetMarginTop(uint32_t) {}
