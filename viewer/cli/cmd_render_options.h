// The options of a render but its output, which render and batch name
// each in their own way.
#pragma once

#include <CLI/CLI.hpp>

#include "viewer/cli/commands.h"
#include "viewer/cli/layout_options.h"

namespace kxv::viewer {

// Adds them to `cmd`, bound to `r`, and the layout options bound to `s`
// and `text`.
void AddRenderOptions(CLI::App* cmd, RenderOptions& r, LayoutSettings& s, LayoutText& text);

}  // namespace kxv::viewer
