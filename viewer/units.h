// Lengths and paper sizes as users write them on the command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kxv::viewer {

// A length with its unit, "1in", "12.7mm" or "36pt", in 1/1440 inch,
// rounded to the nearest unit. Throws Error for a missing or unknown unit,
// a negative value or one of 1000 inches or more.
uint32_t ParseLengthTwips(std::string_view text);

struct PaperSize {
  double width_pt = 0;   // 1/72 inch
  double height_pt = 0;
};

// "letter", "a4", "legal" (any case) or "WxH" with the unit in or mm after
// the height, such as "8.5x11in" or "210x297mm". Throws Error otherwise.
PaperSize ParsePaper(std::string_view text);

// Width and height exchanged.
PaperSize Landscape(PaperSize paper);

}  // namespace kxv::viewer
