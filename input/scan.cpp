// Placeholder until the scan lands.
#include "filter/asc_flt.h"
uint16_t AscFlt::ScnFile() { return FltBase::ScnFile(); }
