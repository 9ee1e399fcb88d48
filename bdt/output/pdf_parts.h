// PDF drawn on several threads: each thread's sink writes its pages to a
// part of its own (OutputOptions::part), their content streams already
// compressed; AssemblePdfParts then writes them, in order, into one PDF,
// embedding each face once. The file is the one a single sink drawing
// every page would have written, byte for byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "bdt/output/pdf_writer.h"

namespace kxv::bdt {

class PdfPageTarget;

// The pages of a sink written as a part to `target`. Null, with a
// message, when it cannot be created.
std::unique_ptr<PdfPageTarget> OpenPdfPart(const OutputTarget& target, std::string* error);

// Writes to OneTarget(options) the PDF holding the pages of `parts`, in order,
// read a page at a time. False, with a message naming the part, when a
// part cannot be read or is not one that OpenPdfPart wrote completely, or
// when the output cannot be written.
// With `outline`, the PDF has those outline entries, their pages counted
// over all the parts (see OpenPdfWriter).
bool AssemblePdfParts(const std::vector<std::string>& parts, const OutputOptions& options,
                      std::string* error, std::vector<PdfOutlineEntry> outline = {});

// Writes to `path` one part holding the pages of `parts`, in order, as
// though one sink had drawn them all; answers its count of pages through
// `pages` when not null. False, with a message, as AssemblePdfParts; no
// file is left at `path` then.
bool ConcatenatePdfParts(const std::vector<std::string>& parts, const std::string& path,
                         std::string* error, uint64_t* pages = nullptr);

// The same of parts written to files or to memory (OutputTarget::File,
// OutputTarget::Memory); a part in memory is read where it lies.
bool AssemblePdfParts(const std::vector<OutputTarget>& parts, const OutputOptions& options,
                      std::string* error, std::vector<PdfOutlineEntry> outline = {});
bool ConcatenatePdfParts(const std::vector<OutputTarget>& parts, const std::string& path,
                         std::string* error, uint64_t* pages = nullptr);

// Adds the pages of one part to `target`, in order. False, with a message
// naming the part, when it cannot be read or is not one that OpenPdfPart
// wrote completely; the pages before the damage have been added then.
bool AddPartPages(const OutputTarget& part, PdfPageTarget& target, std::string* error);

}  // namespace kxv::bdt
