// Placeholder until the driver lands.
#include "filter/asc_flt.h"
uint16_t AscFlt::CvtFile() { return FltBase::CvtFile(); }
