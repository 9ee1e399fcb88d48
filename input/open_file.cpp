// Placeholder until the reader lands: keeps the interface's default.
#include "filter/asc_flt.h"
uint16_t AscFlt::OpenFile(uint32_t v) { return FltBase::OpenFile(v); }
