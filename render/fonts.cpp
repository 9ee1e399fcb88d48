// The seven local fonts: bound once per file and after a change of face,
// font identifier or code page; one of them selected for the current
// pitch and emphasis.
#include <cstdint>

#include "filter/asc_flt.h"
#include "host/kxvbdt.h"

namespace {

// Sizes in tenths of a point of ids 1 to 6; id 7 has the point size.
constexpr uint32_t kPitchSizes[6] = {80, 80, 100, 100, 120, 120};

}  // namespace

void AscFlt::MapFonts() {
  for (uint32_t id = 1; id <= 7; ++id) {
    const uint32_t size = id == 7 ? static_cast<uint32_t>(st.usPointSize) * 10
                                  : kPitchSizes[id - 1];
    BDT_FNT_MapObj(hBdt, wszFontName, st.usCodePage, 0, id, st.usFontId, 0, 0,
                   size, 0, 0, 0);
  }
}

void AscFlt::SelectFont() {
  uint32_t id;
  switch (st.usCpi) {
    case 0:
      id = 7;
      break;
    case 17:
      id = 1 + st.ulEmphasis;
      break;
    case 10:
      id = 5 + st.ulEmphasis;
      break;
    default:  // 12 and every pitch the printer does not know
      id = 3 + st.ulEmphasis;
      break;
  }
  st.ulFontLid = id;
  BDT_FNT_SCFL(hBdt, static_cast<uint16_t>(st.ulFontLid));
}
