// A page image written as a PNG file: greyscale when every pixel of the
// page is grey, else RGB; always with the resolution in a pHYs chunk, so
// that the page opens and prints at its size. Private to bdt/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kxv::bdt {

class OutputFile;

// The pixels of an opaque image, rows of `stride` bytes, each pixel a
// native-endian 32-bit 0x..RRGGBB word (cairo's RGB24).
struct PageImage {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// Every pixel has equal red, green and blue.
bool IsGrey(const PageImage& image);

// Writes `image` at `dpi` dots per inch into `file`. False with a message
// in *error when the PNG could not be made; a failure of the file itself
// is the file's error.
bool WritePng(const PageImage& image, double dpi, OutputFile& file, std::string* error);

}  // namespace kxv::bdt
