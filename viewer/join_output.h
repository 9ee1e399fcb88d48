// Several rendered files made into one output, in the order given: PDFs
// into one PDF with an outline entry per file, text one after the other.
// The one place that knows how outputs are joined.
#pragma once

#include <string>
#include <vector>

#include "bdt/output.h"

namespace kxv::viewer {

// Writes `parts` to `output` as one file of `format` (PDF or text);
// `titles` (UTF-8, one per part) name the PDF's outline entries. Throws
// Error; no file is left at `output` then.
void JoinOutputs(kxv::bdt::OutputFormat format, const std::vector<std::string>& parts,
                 const std::vector<std::string>& titles, const std::string& output);

}  // namespace kxv::viewer
