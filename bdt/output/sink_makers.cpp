// The entry points of the drawing library (see drawing_library.h).
#include <cairo.h>
#include <hb.h>
#include <pango/pango.h>

#include "bdt/output/drawing_library.h"

namespace kxv::bdt {

// The makers, each defined in the file of its sink.
std::unique_ptr<OutputSink> MakePdfSink(const OutputOptions& options, std::string* error);
std::unique_ptr<OutputSink> MakeSvgSink(const OutputOptions& options, std::string* error);
std::unique_ptr<OutputSink> MakePngSink(const OutputOptions& options, std::string* error);
std::unique_ptr<OutputSink> MakeTextSink(const OutputOptions& options, std::string* error);

}  // namespace kxv::bdt

// Unmangled and exported even under hidden visibility, so that it can be looked up by name. Only
// the maker's address is answered; no sink exists until the caller calls it. A number with no case
// gives null, to be tested first.
extern "C" __attribute__((visibility("default"))) kxv::bdt::SinkMaker KXVBDT_DrawSinkMaker(
    int format) {
  using kxv::bdt::OutputFormat;
  switch (static_cast<OutputFormat>(format)) {
    case OutputFormat::kPdf:
      return kxv::bdt::MakePdfSink;
    case OutputFormat::kSvg:
      return kxv::bdt::MakeSvgSink;
    case OutputFormat::kPng:
      return kxv::bdt::MakePngSink;
    case OutputFormat::kText:
      return kxv::bdt::MakeTextSink;
  }
  return nullptr;
}

// The strings belong to the libraries, so the caller must not free them. An unknown `which` gives
// an empty string, not null.
extern "C" __attribute__((visibility("default"))) const char* KXVBDT_DrawLibraryVersion(int which) {
  switch (which) {
    case 0:
      return cairo_version_string();
    case 1:
      return pango_version_string();
    case 2:
      return hb_version_string();
    default:
      return "";
  }
}
