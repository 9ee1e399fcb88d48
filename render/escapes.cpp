// Placeholder until the escape sequences land.
#include "filter/asc_flt.h"
uint16_t AscFlt::OnESC() { return 1; }
