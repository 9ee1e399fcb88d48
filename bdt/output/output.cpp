#include "bdt/include/kxv/output.h"

#include <cmath>

#include "bdt/include/kxv/fit_sink.h"
#include "bdt/include/kxv/output_formats.h"
#include "bdt/output/font_faces.h"

namespace kxv::bdt {

namespace {

bool Positive(double v) { return std::isfinite(v) && v > 0; }

// What is wrong with the options, or empty.
std::string Check(const OutputOptions& o, const OutputWriter& writer) {
  if (!Positive(o.page_width_pt) || !Positive(o.page_height_pt)) {
    return "the page size must be greater than zero in both directions; give a paper "
           "name or a width and height";
  }
  if (writer.file_per_page && !o.page_path && !o.page_target) {
    return "no file names for the pages were given; name the output files";
  }
  if (!writer.file_per_page && o.path.empty() && o.target.empty()) {
    return "no output file was given; name the output file";
  }
  if (writer.raster && !Positive(o.dpi)) {
    return "the " + std::string(writer.title) +
           " resolution must be greater than zero dots per inch";
  }
  return {};
}

}  // namespace

OutputTarget OneTarget(const OutputOptions& options) {
  return options.target.empty() ? OutputTarget::File(options.path) : options.target;
}

OutputTarget PageTarget(const OutputOptions& options, uint32_t n) {
  return options.page_target ? options.page_target(n) : OutputTarget::File(options.page_path(n));
}

bool LoadFonts(std::string* error) {
  if (LoadFontConfiguration()) return true;
  if (error != nullptr) *error = kFontConfigurationMissing;
  return false;
}

std::unique_ptr<OutputSink> OpenOutput(const OutputOptions& options, std::string* error) {
  std::string local;
  std::string& message = error != nullptr ? *error : local;
  const OutputWriter& writer = WriterOf(options.format);
  if (writer.format != options.format) {
    message = "unknown output format";
    return nullptr;
  }
  message = Check(options, writer);
  if (!message.empty()) return nullptr;
  if (!LoadFontConfiguration()) {
    message = kFontConfigurationMissing;
    return nullptr;
  }
  if (options.fit != FitMode::kOff && writer.has_paper) {
    return MakeFitSink(options, writer.make, &message);
  }
  return writer.make(options, &message);
}

void PrepareOutput() { LoadFontConfiguration(); }

}  // namespace kxv::bdt
