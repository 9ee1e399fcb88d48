/*
 * Packs a bit image into bytes by zeroing the whole string first, so that just the set dots need
 * writing and the padding bits stay clear.
 */
#include "bdt/output/image_rows.h"

namespace kxv::bdt {

void RowBits(const BitImage& image, std::string& out) {
  const std::size_t stride = (static_cast<std::size_t>(image.columns) + 7) / 8;
  out.assign(stride * image.dots, '\0');
  for (uint32_t row = 0; row < image.dots; ++row) {
    char* line = out.data() + stride * row;
    for (uint32_t column = 0; column < image.columns; ++column) {
      // Column 10 lands in byte 1 under the mask 0x80 >> 2 = 0x20.
      if (image.Dot(row, column))
        line[column / 8] = static_cast<char>(line[column / 8] | (0x80 >> (column % 8)));
    }
  }
}

}  // namespace kxv::bdt
