// Placeholder until the reader lands.
#include "filter/asc_flt.h"
uint16_t AscFlt::GetNextChar(uint16_t) { return 1; }
void AscFlt::ReadBlock(uint32_t, uint16_t) {}
void AscFlt::RestartAt(uint32_t pos) {
  st.FPos = pos;
  ulLastReadPos = pos;
  usLastBytesRead = 0;
  pbRawNext = nullptr;
  usLeft = 0;
}
