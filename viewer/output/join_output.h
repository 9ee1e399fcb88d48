// Several rendered files made into one output, in the order given: their
// PDF parts into one PDF with an outline entry per file, text one after
// the other. The one place that knows how outputs are joined.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bdt/output/output.h"

namespace kxv::viewer {

// One file's rendering: for PDF a part (RenderOptions::pdf_part), for
// text the text itself; the title (UTF-8) of its outline entry, and its
// count of pages.
struct JoinedPart {
  std::string path;
  std::string title;
  uint64_t pages = 0;
};

// Writes `parts` to output.path as one file of output.format (PDF or
// text), the PDF with output's paper and title. A file without pages has
// no outline entry. Throws Error; no file is left at output.path then.
void JoinOutputs(const kxv::bdt::OutputOptions& output, const std::vector<JoinedPart>& parts);

}  // namespace kxv::viewer
