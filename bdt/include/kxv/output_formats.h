// The output formats, one row each: what the command line calls a format,
// the extension its files get, whether it writes one file per page, where
// it may go, how the parts drawn on several threads become one output, and
// the maker of its sink. Help, messages, the checks of an output, the join
// and the tests read the table; adding a format is adding its row and its
// sink.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bdt/include/kxv/output.h"

namespace kxv::bdt {

// How parts of one output, each a run of its pages drawn by a sink of its
// own, are put together into the output.
enum class PartJoin {
  kNone,         // one file per page: there is nothing to put together
  kConcatenate,  // the parts' bytes one after the other
  kPdfParts,     // PDF parts (OutputOptions::part) assembled into one PDF
};

// A sink for checked options, or null with a message in *error.
using SinkMaker = std::unique_ptr<OutputSink> (*)(const OutputOptions& options, std::string* error);

struct OutputWriter {
  OutputFormat format;
  std::string_view name;       // as --format takes it: "pdf"
  std::string_view extension;  // the extension its files get: ".pdf"
  std::string_view title;      // as messages name it: "PDF"
  bool file_per_page;          // else one output holds every page
  bool to_stream;              // may go to standard output or a pipe
  bool to_terminal;            // readable on a terminal
  bool has_paper;              // its pages may be fitted to the paper
  bool raster;                 // drawn on an image of the page at OutputOptions::dpi
  PartJoin join;
  SinkMaker make;
};

// Every row, the default format first.
std::span<const OutputWriter> OutputWriters();
// The row of `format`; every format has one (a value of no format gets
// the default row).
const OutputWriter& WriterOf(OutputFormat format);
// The row named `name` (as --format takes it), or null.
const OutputWriter* FindWriter(std::string_view name);
// The row whose extension is `extension` (".pdf", any case), or null.
const OutputWriter* WriterForExtension(std::string_view extension);
// The format an output has when nothing names one.
const OutputWriter& DefaultWriter();

// The names (as --format takes them) of every format, in table order.
std::vector<std::string> WriterNames();

// Which word of a row a list of formats shows.
enum class FormatWord { kName, kTitle };
// The names or titles of the formats that `keep` accepts (every one
// without it), in table order, as words of a sentence: "pdf, svg, png or
// txt" with `conjunction` "or".
std::string FormatList(FormatWord word, std::string_view conjunction,
                       bool (*keep)(const OutputWriter&) = nullptr);

}  // namespace kxv::bdt
