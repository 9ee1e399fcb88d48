// Placeholder until the fonts land.
#include "filter/asc_flt.h"
void AscFlt::MapFonts() {}
void AscFlt::SelectFont() {}
