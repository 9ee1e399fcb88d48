// Reads back what the PNG output wrote: its chunks as they stand in the
// file, and its pixels through cairo's reader (which checks every CRC and
// the compressed data).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kxv::test {

struct PngChunk {
  std::string type;
  std::string data;
};

inline uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// The chunks in file order; empty when the signature is missing or a
// chunk runs past the end of the file.
inline std::vector<PngChunk> PngChunks(const std::string& bytes) {
  std::vector<PngChunk> chunks;
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return chunks;
  for (std::size_t at = 8; at < bytes.size();) {
    if (bytes.size() - at < 12) return {};
    const uint32_t length = BigEndian32(bytes, at);
    if (bytes.size() - at - 12 < length) return {};
    chunks.push_back({bytes.substr(at + 4, 4), bytes.substr(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

// The pixels of a PNG file as 0xRRGGBB, row by row; empty when cairo
// cannot read it.
struct PngPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
};

inline PngPixels ReadPngPixels(const std::string& path) {
  PngPixels out;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    out.width = cairo_image_surface_get_width(s);
    out.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < out.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = 0; x < out.width; ++x) out.rgb.push_back(row[x] & 0xFFFFFF);
    }
  }
  cairo_surface_destroy(s);
  return out;
}

}  // namespace kxv::test
