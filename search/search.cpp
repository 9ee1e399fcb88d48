// Placeholder until the search lands.
#include "filter/asc_flt.h"
uint16_t AscFlt::Search(const char16_t* t, uint32_t f, uint32_t i, uint32_t o) { return FltBase::Search(t, f, i, o); }
