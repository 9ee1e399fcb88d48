#include "bdt/output/output.h"

#include <cmath>

#include "bdt/output/fit_sink.h"
#include "bdt/output/font_faces.h"
#include "bdt/output/output_backends.h"

namespace kxv::bdt {

namespace {

bool Positive(double v) { return std::isfinite(v) && v > 0; }

// What is wrong with the options, or empty.
std::string Check(const OutputOptions& o) {
  if (!Positive(o.page_width_pt) || !Positive(o.page_height_pt)) {
    return "the page size must be greater than zero in both directions; give a paper "
           "name or a width and height";
  }
  const bool per_page = o.format == OutputFormat::kSvg || o.format == OutputFormat::kPng;
  if (per_page && !o.page_path) {
    return "no file names for the pages were given; name the output files";
  }
  if (!per_page && o.path.empty()) return "no output file was given; name the output file";
  if (o.format == OutputFormat::kPng && !Positive(o.dpi)) {
    return "the PNG resolution must be greater than zero dots per inch";
  }
  return {};
}

}  // namespace

std::unique_ptr<OutputSink> OpenOutput(const OutputOptions& options, std::string* error) {
  std::string local;
  std::string& message = error != nullptr ? *error : local;
  message = Check(options);
  if (!message.empty()) return nullptr;
  LoadFontConfiguration();
  if (options.fit != FitMode::kOff) {
    switch (options.format) {
      case OutputFormat::kPdf: return MakeFitSink(options, MakePdfSink, &message);
      case OutputFormat::kSvg: return MakeFitSink(options, MakeSvgSink, &message);
      case OutputFormat::kPng: return MakeFitSink(options, MakePngSink, &message);
      case OutputFormat::kText: break;  // no paper
    }
  }
  switch (options.format) {
    case OutputFormat::kPdf:
      return MakePdfSink(options, &message);
    case OutputFormat::kSvg:
      return MakeSvgSink(options, &message);
    case OutputFormat::kPng:
      return MakePngSink(options, &message);
    case OutputFormat::kText:
      return MakeTextSink(options, &message);
  }
  message = "unknown output format";
  return nullptr;
}

}  // namespace kxv::bdt
