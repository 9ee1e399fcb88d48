/*
 * Joins rendered files into one output by format: PDFs go through the PDF joiner with their
 * titles, text is concatenated, and other formats throw.
 */
#include "viewer/join_output.h"

#include <fmt/format.h>

#include "bdt/pdf_join.h"
#include "viewer/error.h"
#include "viewer/parallel_render.h"

namespace kxv::viewer {

void JoinOutputs(kxv::bdt::OutputFormat format, const std::vector<std::string>& parts,
                 const std::vector<std::string>& titles, const std::string& output) {
  if (format == kxv::bdt::OutputFormat::kPdf) {
    std::string error;
    if (!kxv::bdt::JoinPdfParts(parts, output, &error, &titles)) {
      // The joiner reports failure by its return value and a text, which become an Error here.
      throw Error(fmt::format("cannot put the files together into one PDF: {}", error));
    }
    return;
  }
  if (format == kxv::bdt::OutputFormat::kText) {
    ConcatenateFiles(parts, output);
    return;
  }
  throw Error("only PDF and text outputs can hold several files; give -o FOLDER/");
}

}  // namespace kxv::viewer
