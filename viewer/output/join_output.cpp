#include "viewer/output/join_output.h"

#include <fmt/format.h>

#include "bdt/include/kxv/output_formats.h"
#include "bdt/output/pdf_parts.h"
#include "viewer/common/error.h"
#include "viewer/output/parallel_render.h"

namespace kxv::viewer {

namespace {

bool JoinsParts(const kxv::bdt::OutputWriter& w) { return w.join != kxv::bdt::PartJoin::kNone; }

}  // namespace

void JoinParts(const kxv::bdt::OutputOptions& output, const std::vector<std::string>& parts,
               std::vector<kxv::bdt::PdfOutlineEntry> outline, const JoinFailure& failed) {
  const kxv::bdt::OutputWriter& writer = kxv::bdt::WriterOf(output.format);
  switch (writer.join) {
    case kxv::bdt::PartJoin::kPdfParts: {
      std::string error;
      const bool done = output.part
                            ? kxv::bdt::ConcatenatePdfParts(parts, output.path, &error)
                            : kxv::bdt::AssemblePdfParts(parts, output, &error, std::move(outline));
      if (!done) throw Error(failed(error));
      return;
    }
    case kxv::bdt::PartJoin::kConcatenate:
      ConcatenateFiles(parts, output.path);
      return;
    case kxv::bdt::PartJoin::kNone:
      break;
  }
  throw Error(fmt::format("only {} outputs can hold several files; give -o FOLDER/",
                          kxv::bdt::FormatList(kxv::bdt::FormatWord::kTitle, "and", JoinsParts)));
}

void JoinOutputs(const kxv::bdt::OutputOptions& output, const std::vector<JoinedPart>& parts) {
  std::vector<std::string> paths;
  std::vector<kxv::bdt::PdfOutlineEntry> outline;
  uint64_t first = 0;
  for (const JoinedPart& part : parts) {
    paths.push_back(part.path);
    if (part.pages > 0) outline.push_back({part.title, static_cast<uint32_t>(first)});
    first += part.pages;
  }
  // The files joined make a whole document, never a part.
  kxv::bdt::OutputOptions whole = output;
  whole.part = false;
  JoinParts(whole, paths, std::move(outline), [](const std::string& error) {
    return fmt::format("cannot put the files together into one PDF: {}", error);
  });
}

}  // namespace kxv::viewer
