// Outputs drawn in parts made into one output, in the order given, as the
// format's row of the format table says (bdt::OutputWriter::join): the
// parts of several threads, or the renderings of several files with an
// outline entry per file. The one place that knows how outputs are joined.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "bdt/output/pdf_writer.h"

namespace kxv::viewer {

// The message for parts that the format's assembler could not put
// together, from the assembler's own.
using JoinFailure = std::function<std::string(const std::string& error)>;

// Writes `parts`, each drawn with OutputOptions::part, in order to
// output.path as one output of output.format: PDF parts assembled into
// one PDF with `outline` (or into one part when output.part is set), the
// bytes of other parts one after the other. Throws Error, with the
// message `failed` makes when the assembler fails; a format of one file
// per page has no parts and throws Error too.
void JoinParts(const kxv::bdt::OutputOptions& output, const std::vector<std::string>& parts,
               std::vector<kxv::bdt::PdfOutlineEntry> outline, const JoinFailure& failed);

// One file's rendering: a part of its format (RenderOptions::pdf_part);
// the title (UTF-8) of its outline entry, and its count of pages.
struct JoinedPart {
  std::string path;
  std::string title;
  uint64_t pages = 0;
};

// Writes `parts` to output.path as one file of output.format (one that
// joins parts), the PDF with output's paper and title. A file without
// pages has no outline entry. Throws Error; no file is left at
// output.path then.
void JoinOutputs(const kxv::bdt::OutputOptions& output, const std::vector<JoinedPart>& parts);

}  // namespace kxv::viewer
