/*
 * Checks output options and opens the sink for their format. OpenOutput finds the format's writer,
 * checks the options against it and loads the fonts before it calls a maker, so a refusal in those
 * steps leaves a message and no sink. OneTarget, PageTarget and SheetPath settle where the bytes
 * go.
 */
#include "bdt/include/kxv/output.h"

#include <cmath>
#include <cstdio>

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
  // Either one is enough, as OneTarget takes the target when it is set and falls back to the path.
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
  // Without page_target, page_path must be set, since calling an empty std::function throws; Check
  // sees to that for formats with a file per page.
  return options.page_target ? options.page_target(n) : OutputTarget::File(options.page_path(n));
}

std::string SheetPath(const std::string& path, uint32_t index) {
  const std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  // A name's leading dot ("out/.hidden") starts no extension.
  if (dot == std::string::npos || dot <= name) dot = path.size();
  char digits[16];
  // Index 0 turns "out/report.pdf" into "out/report_01.pdf", and index 99 gives "_100", as two
  // digits are a minimum. In "out.d/report" the dot lies before the name, so the number goes at
  // the end.
  std::snprintf(digits, sizeof digits, "_%02u", static_cast<unsigned>(index + 1));
  return path.substr(0, dot) + digits + path.substr(dot);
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
  // WriterOf answers with the first writer for a format it does not know, so the comparison is
  // what detects one.
  if (writer.format != options.format) {
    message = "unknown output format";
    return nullptr;
  }
  // This also empties the caller's string when the options pass, so no older message is left in
  // it.
  message = Check(options, writer);
  if (!message.empty()) return nullptr;
  if (!LoadFontConfiguration()) {
    message = kFontConfigurationMissing;
    return nullptr;
  }
  // A format without paper goes straight to its maker, whatever fit was asked for.
  if (options.fit != FitMode::kOff && writer.has_paper) {
    return MakeFitSink(options, writer.make, &message);
  }
  return writer.make(options, &message);
}

void PrepareOutput() { LoadFontConfiguration(); }

}  // namespace kxv::bdt
