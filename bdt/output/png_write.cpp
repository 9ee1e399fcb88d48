/*
 * Encodes a page image with libpng, whose output goes to an OutputFile through callbacks. WritePng
 * sets up libpng's structures and the row buffer and chooses grey or RGB by scanning the pixels;
 * Encode then converts and sends one row at a time. A failed file write is turned into a libpng
 * error, and libpng's errors jump back to the setjmp in Encode, after which WritePng frees the
 * structures and passes the message on.
 */
#include "bdt/output/png_write.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "bdt/output/output_file.h"

namespace kxv::bdt {

namespace {

// Copies the word out, so that the byte buffer is not read through a uint32_t pointer. The offsets
// are widened first: 32767 rows of 131068 bytes pass what an int holds.
uint32_t PixelAt(const PageImage& image, int x, int y) {
  uint32_t pixel;
  std::memcpy(&pixel,
              image.data + static_cast<std::ptrdiff_t>(y) * image.stride +
                  static_cast<std::ptrdiff_t>(x) * 4,
              sizeof pixel);
  return pixel;
}

struct Writer {
  OutputFile* file;
  const char* message = nullptr;  // libpng's last error
};

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* w = static_cast<Writer*>(png_get_io_ptr(png));
  // The callback has no result to return, so a failed write is raised as an error, which does not
  // come back here.
  if (!w->file->Write(data, length)) png_error(png, "the file could not be written");
}

// Empty but not null: given a null flush, libpng falls back on its own, which takes the io pointer
// for a FILE.
void FlushData(png_structp) {}

// libpng requires that this does not return. The message is kept for WritePng before the jump.
void OnError(png_structp png, png_const_charp message) {
  auto* w = static_cast<Writer*>(png_get_error_ptr(png));
  w->message = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The rows of `image` through libpng. Holds nothing that needs a
// destructor, as libpng leaves it by a long jump on an error; `row` has
// room for one row of RGB.
bool Encode(png_structp png, png_infop info, const PageImage& image, double dpi, bool grey,
            png_bytep row) {
  // Returns a second time, with a nonzero value, when OnError jumps here.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // An inch is 0.0254 metres and pHYs holds whole pixels per metre: 300 dpi becomes 11811.
  const auto per_metre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
  png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_bytep out = row;
    for (int x = 0; x < image.width; ++x) {
      const uint32_t pixel = PixelAt(image, x, y);
      if (grey) {
        *out++ = static_cast<png_byte>(pixel);
      } else {
        *out++ = static_cast<png_byte>(pixel >> 16);
        *out++ = static_cast<png_byte>(pixel >> 8);
        *out++ = static_cast<png_byte>(pixel);
      }
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

// Stops at the first coloured pixel, so only a grey page costs a full scan. The unused top byte is
// ignored.
bool IsGrey(const PageImage& image) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t pixel = PixelAt(image, x, y);
      const uint32_t blue = pixel & 0xFF;
      if (((pixel >> 8) & 0xFF) != blue || ((pixel >> 16) & 0xFF) != blue) return false;
    }
  }
  return true;
}

bool WritePng(const PageImage& image, double dpi, OutputFile& file, std::string* error) {
  Writer writer{&file};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Covers both failures, as `info` stays null when `png` is null.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *error = "not enough memory to make a PNG file";
    return false;
  }
  png_set_write_fn(png, &writer, WriteData, FlushData);
  // Kept here, outside Encode, so that the jump does not skip its destructor. Three bytes a pixel
  // is also enough for grey, which uses one.
  std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
  const bool done = Encode(png, info, image, dpi, IsGrey(image), row.data());
  png_destroy_write_struct(&png, &info);
  if (!done) *error = writer.message != nullptr ? writer.message : "libpng failed";
  return done;
}

}  // namespace kxv::bdt
