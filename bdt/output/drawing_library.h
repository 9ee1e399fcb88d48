// The drawing half of the rendering library. libkxvbdt.so holds the C
// calls, the translation and the table of formats, and stands on ICU
// alone, so that a program that only reads files (the filter's scan and
// search, kxview info) loads no cairo, pango, fontconfig or HarfBuzz.
// What draws (the sinks, the fonts, the PDF writer) is
// libkxvbdt_draw.so, installed beside it, which the table's makers load
// the first time a sink is made.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bdt/include/kxv/output_formats.h"

namespace kxv::bdt {

// The maker of `format`'s sink in the drawing library, loaded on the
// first call; null with the reason and what to do in *error when the
// library cannot be loaded.
SinkMaker DrawingSinkMaker(OutputFormat format, std::string* error);

// The versions of cairo, pango and HarfBuzz as the drawing library loaded
// them, which loads it; empty with the reason in *error when it cannot be.
std::vector<std::pair<std::string, std::string>> DrawingLibraryVersions(std::string* error);

// The table's maker of `format`: the drawing library's, reached through
// DrawingSinkMaker.
template <OutputFormat F>
std::unique_ptr<OutputSink> MakeDrawnSink(const OutputOptions& options, std::string* error) {
  const SinkMaker make = DrawingSinkMaker(F, error);
  return make != nullptr ? make(options, error) : nullptr;
}

}  // namespace kxv::bdt

// The drawing library's entry points, the only names it exports besides
// its C++ interface: the maker of a format's sink (null for a value of no
// format), and the versions of cairo, pango and HarfBuzz as loaded.
extern "C" {
kxv::bdt::SinkMaker KXVBDT_DrawSinkMaker(int format);
const char* KXVBDT_DrawLibraryVersion(int which);
}
