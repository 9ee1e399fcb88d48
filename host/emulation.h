// The printer command sets the filter emulates, as the host chooses them
// with SetEmulation: the IBM-style printer (the default), or the ESC/P
// command set of a 24-pin or a 9-pin printer, which differ in the units
// of their line spacing and in their bit images.
#pragma once

#include <cstdint>

namespace kxv {

inline constexpr uint32_t kEmulationIbm = 0;
inline constexpr uint32_t kEmulationEscp24Pin = 1;
inline constexpr uint32_t kEmulationEscp9Pin = 2;

// Lines of the ESC/P printer's form unless the host sets them: 11 inches
// at 1/6 inch.
inline constexpr uint16_t kEscpFormLines = 66;

constexpr bool IsEscp(uint32_t emulation) {
  return emulation == kEmulationEscp24Pin || emulation == kEmulationEscp9Pin;
}

}  // namespace kxv
