// The seven local fonts: bound once per file and after a change of face,
// font identifier or code page; one of them selected for the current
// pitch and emphasis.
#include <cstdint>

#include "host/kxvbdt.h"
#include "host/local_fonts.h"
#include "render/interpreter.h"

namespace kxv {

void Interpreter::MapFonts() {
  // The table is in ascending order of id, the order of the bindings.
  for (const LocalFont& font : kLocalFonts) {
    BDT_FNT_MapObj(bdt, font_name, state.code_page, 0, font.id, state.font_id, 0, 0,
                   BoundSize(font, state.point_size), 0, 0, 0);
  }
}

void Interpreter::SelectFont() {
  state.local_font = LocalFontIdFor(state.cpi, state.emphasis);
  BDT_FNT_SCFL(bdt, static_cast<uint16_t>(state.local_font));
}

}  // namespace kxv
