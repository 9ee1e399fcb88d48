// The layout an archive's pages were laid out with, kept in the archive:
// every run that adds to it lays files out alike, and every search
// confirms its hits on pages laid out as the index saw them.
#pragma once

#include <string>

#include "viewer/document/settings.h"

namespace kxv::viewer {

// The settings that decide the pages, as JSON.
std::string LayoutText(const LayoutSettings& settings);

// `settings` with the page-deciding settings of `text` in place of its
// own. Throws Error when `text` is not what LayoutText writes.
LayoutSettings WithArchiveLayout(LayoutSettings settings, const std::string& text);

}  // namespace kxv::viewer
