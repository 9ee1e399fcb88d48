// A bit image's dots as the picture formats want them: rows.
#pragma once

#include <string>

#include "bdt/include/kxv/bit_image.h"

namespace kxv::bdt {

// The image as rows from the top, each (columns + 7) / 8 bytes, the
// leftmost dot in the high bit, a dot a set bit: replaces `out`.
void RowBits(const BitImage& image, std::string& out);

}  // namespace kxv::bdt
