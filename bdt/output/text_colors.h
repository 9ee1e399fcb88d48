// The colours a run is drawn in under the text attributes of
// BDT_PTX_SetAttributes: its glyphs' fill and the box under its cells.
#pragma once

#include <cstdint>

#include "host/kxvbdt.h"

namespace kxv::bdt {

struct RunColors {
  uint32_t fill = 0;  // 0xRRGGBB; 0 black, the default
  bool box = false;   // a box under the cells
  uint32_t box_rgb = 0;
};

constexpr RunColors ColorsOf(uint32_t attributes, uint32_t foreground, uint32_t background) {
  RunColors c;
  const bool fg = (foreground & kBdtColorSet) != 0;
  const bool bg = (background & kBdtColorSet) != 0;
  c.fill = fg ? foreground & 0xFFFFFF : 0;
  c.box = bg;
  c.box_rgb = background & 0xFFFFFF;
  if ((attributes & kBdtTextReverse) != 0) {
    // The glyphs in the background's colour (white paper by default) on
    // a box of the foreground's (black by default).
    c.fill = bg ? background & 0xFFFFFF : 0xFFFFFF;
    c.box = true;
    c.box_rgb = fg ? foreground & 0xFFFFFF : 0;
  }
  if ((attributes & kBdtTextFaint) != 0) {
    // Halfway to white.
    const auto half = [](uint32_t v) { return v + (255 - v) / 2; };
    c.fill = half(c.fill >> 16 & 0xFF) << 16 | half(c.fill >> 8 & 0xFF) << 8 | half(c.fill & 0xFF);
  }
  return c;
}

}  // namespace kxv::bdt
