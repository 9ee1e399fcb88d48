// Placeholder until the match rule lands.
#include "filter/asc_flt.h"
uint16_t AscFlt::SetSearchText(const char16_t* t, uint32_t f) { return FltBase::SetSearchText(t, f); }
uint16_t AscFlt::MatchSearchText() { return 0; }
