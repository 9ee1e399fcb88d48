// The country numbers of the rendering context (BDT_GetCountryCode) that
// the filter and the host services tell apart. Every other number stands
// for a country the filter treats alike.
#pragma once

#include <cstdint>

namespace kxv {

inline constexpr uint16_t kCountryDefault = 1;
inline constexpr uint16_t kCountryJapan = 81;
inline constexpr uint16_t kCountryKorea = 82;
inline constexpr uint16_t kCountryPrc = 86;
inline constexpr uint16_t kCountryTaiwan = 88;
// The two countries whose default code page is the system's ANSI one
// rather than its OEM one.
inline constexpr uint16_t kCountryAnsiFirst = 73;
inline constexpr uint16_t kCountryAnsiSecond = 72;

}  // namespace kxv
