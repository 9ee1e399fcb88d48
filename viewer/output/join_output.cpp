#include "viewer/output/join_output.h"

#include <fmt/format.h>

#include "bdt/output/pdf_parts.h"
#include "viewer/common/error.h"
#include "viewer/output/parallel_render.h"

namespace kxv::viewer {

void JoinOutputs(const kxv::bdt::OutputOptions& output, const std::vector<JoinedPart>& parts) {
  std::vector<std::string> paths;
  for (const JoinedPart& part : parts) paths.push_back(part.path);
  if (output.format == kxv::bdt::OutputFormat::kPdf) {
    std::vector<kxv::bdt::PdfOutlineEntry> outline;
    uint64_t first = 0;
    for (const JoinedPart& part : parts) {
      if (part.pages > 0) outline.push_back({part.title, static_cast<uint32_t>(first)});
      first += part.pages;
    }
    std::string error;
    if (!kxv::bdt::AssemblePdfParts(paths, output, &error, std::move(outline))) {
      throw Error(fmt::format("cannot put the files together into one PDF: {}", error));
    }
    return;
  }
  if (output.format == kxv::bdt::OutputFormat::kText) {
    ConcatenateFiles(paths, output.path);
    return;
  }
  throw Error("only PDF and text outputs can hold several files; give -o FOLDER/");
}

}  // namespace kxv::viewer
