// The files of the front end, built into the program from viewer/web.
#pragma once

#include <cstddef>
#include <span>

namespace kxv::viewer::serve {

struct WebAsset {
  const char* path;  // "index.html", "viewer.js", ...
  const char* content_type;
  const unsigned char* data;
  std::size_t size;
};

std::span<const WebAsset> WebAssets();

}  // namespace kxv::viewer::serve
