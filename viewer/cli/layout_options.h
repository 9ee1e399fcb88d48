// The layout settings as options, which every command that opens a file
// takes, in the help's group "Settings".
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/document/settings.h"

namespace kxv::viewer {

// Strings for the options whose values need a unit; converted after parsing.
struct LayoutText {
  std::string code_page;
  std::string lines_per_page;
  std::string margin_left;
  std::string margin_top;
  std::string max_memory;
};

// Adds the layout options to `app`, bound to `s` and `text`.
void AddLayoutOptions(CLI::App* app, LayoutSettings& s, LayoutText& text);

// The value of --lines-per-page: nothing for auto. Throws Error.
std::optional<uint16_t> ParseLinesPerPage(const std::string& text);

// Converts the strings the parse filled into `s`.
void FinishLayout(LayoutSettings& s, const LayoutText& text);

}  // namespace kxv::viewer
