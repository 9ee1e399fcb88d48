// A dot-matrix bit image as BDT_PIM_BitImage hands it over: columns of 8
// or 24 dots, each column one or three bytes from the top, the high bit
// first.
#pragma once

#include <cstdint>
#include <span>

namespace kxv::bdt {

struct BitImage {
  std::span<const uint8_t> data;  // columns * dots / 8 bytes
  uint32_t columns = 0;
  uint16_t dots = 8;          // per column: 8 or 24
  uint16_t column_pitch = 0;  // twips from one column to the next
  uint16_t dot_pitch = 0;     // twips from one dot of a column to the next

  // Whether the dot of `row` (from the top) in `column` is set.
  bool Dot(uint32_t row, uint32_t column) const {
    const std::size_t byte = static_cast<std::size_t>(column) * (dots / 8) + row / 8;
    return ((data[byte] >> (7 - row % 8)) & 1u) != 0;
  }
  double width_twips() const { return static_cast<double>(columns) * column_pitch; }
  double height_twips() const { return static_cast<double>(dots) * dot_pitch; }
};

}  // namespace kxv::bdt
