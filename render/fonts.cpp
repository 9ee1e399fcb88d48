// The seven local fonts: bound once per file and after a change of face,
// font identifier or code page; one of them selected for the current
// pitch and emphasis.
#include <cstdint>

#include "filter/asc_flt.h"
#include "host/kxvbdt.h"
#include "host/local_fonts.h"

void AscFlt::MapFonts() {
  // The table is in ascending order of id, the order of the bindings.
  for (const kxv::LocalFont& font : kxv::kLocalFonts) {
    BDT_FNT_MapObj(hBdt, wszFontName, st.usCodePage, 0, font.id, st.usFontId, 0, 0,
                   kxv::BoundSize(font, st.usPointSize), 0, 0, 0);
  }
}

void AscFlt::SelectFont() {
  st.ulFontLid = kxv::LocalFontIdFor(st.usCpi, st.ulEmphasis);
  BDT_FNT_SCFL(hBdt, static_cast<uint16_t>(st.ulFontLid));
}
