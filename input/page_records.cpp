// Placeholder until the page records land.
#include "filter/asc_flt.h"
int32_t AscFlt::SaveState() { return 0; }
uint16_t AscFlt::RestoreState(const PageState*) { return 1; }
uint16_t AscFlt::SetPos(uint32_t a, uint32_t b) { return FltBase::SetPos(a, b); }
uint32_t AscFlt::GetPos(uint32_t a, uint32_t* b) { return FltBase::GetPos(a, b); }
