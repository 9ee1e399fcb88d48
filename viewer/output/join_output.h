// The joins of the rendering library (bdt/include/kxv/part_join.h) with
// their failures as Error, in the words of the command that asked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "bdt/include/kxv/part_join.h"

namespace kxv::viewer {

using kxv::bdt::JoinedPart;

// The message for parts that the format's assembler could not put
// together, from the assembler's own.
using JoinFailure = std::function<std::string(const std::string& error)>;

// bdt::JoinParts. Throws Error, with the message `failed` makes when the
// assembler fails; a format of one file per page has no parts and throws
// Error too.
void JoinParts(const kxv::bdt::OutputOptions& output, const std::vector<std::string>& parts,
               std::vector<kxv::bdt::PdfOutlineEntry> outline, const JoinFailure& failed);
// bdt::JoinFiles. Throws Error; no file is left at output.path then.
void JoinOutputs(const kxv::bdt::OutputOptions& output, const std::vector<JoinedPart>& parts);

}  // namespace kxv::viewer
