// The versions of the libraries below the rendering, as loaded at run
// time (not those the build was compiled against).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kxv::bdt {

// Pairs of name and version: ICU, cairo, pango, HarfBuzz, in that order.
std::vector<std::pair<std::string, std::string>> LibraryVersions();

}  // namespace kxv::bdt
