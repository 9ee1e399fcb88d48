// PDF drawn on several threads: each thread's sink writes its pages to a
// part of its own (OutputOptions::pdf_part), their content streams already
// compressed; AssemblePdfParts then writes them, in order, into one PDF,
// embedding each face once. The file is the one a single sink drawing
// every page would have written, byte for byte.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bdt/output.h"

namespace kxv::bdt {

class PdfPageTarget;

// The pages of a sink written to the part file `path`. Null, with a
// message, when it cannot be created.
std::unique_ptr<PdfPageTarget> OpenPdfPart(const std::string& path, std::string* error);

// Writes to options.path the PDF holding the pages of `parts`, in order,
// read a page at a time. False, with a message naming the part, when a
// part cannot be read or is not one that OpenPdfPart wrote completely, or
// when the output cannot be written.
bool AssemblePdfParts(const std::vector<std::string>& parts, const OutputOptions& options,
                      std::string* error);

}  // namespace kxv::bdt
