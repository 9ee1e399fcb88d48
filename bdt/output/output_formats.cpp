/*
 * Holds the table of output formats and answers lookups in it by format, name or extension. The
 * table is constant and lives as long as the process, so the references, pointers and span handed
 * out stay valid. Its order matters: the first entry is both the default writer and WriterOf's
 * fallback, and the lists of names come out in table order.
 */
#include "bdt/include/kxv/output_formats.h"

#include <array>
#include <cctype>

#include "bdt/output/drawing_library.h"

namespace kxv::bdt {

namespace {

// The build reads the names from here too (`.name = "..."`, see
// bdt/CMakeLists.txt), for the tests that run every format.
constexpr std::array kWriters = {
    OutputWriter{.format = OutputFormat::kPdf,
                 .name = "pdf",
                 .extension = ".pdf",
                 .title = "PDF",
                 .file_per_page = false,
                 .to_stream = true,
                 .to_terminal = false,
                 .has_paper = true,
                 .raster = false,
                 .join = PartJoin::kPdfParts,
                 .make = MakeDrawnSink<OutputFormat::kPdf>},
    OutputWriter{.format = OutputFormat::kSvg,
                 .name = "svg",
                 .extension = ".svg",
                 .title = "SVG",
                 .file_per_page = true,
                 .to_stream = false,
                 .to_terminal = true,
                 .has_paper = true,
                 .raster = false,
                 .join = PartJoin::kNone,
                 .make = MakeDrawnSink<OutputFormat::kSvg>},
    OutputWriter{.format = OutputFormat::kPng,
                 .name = "png",
                 .extension = ".png",
                 .title = "PNG",
                 .file_per_page = true,
                 .to_stream = false,
                 .to_terminal = false,
                 .has_paper = true,
                 .raster = true,
                 .join = PartJoin::kNone,
                 .make = MakeDrawnSink<OutputFormat::kPng>},
    OutputWriter{.format = OutputFormat::kText,
                 .name = "txt",
                 .extension = ".txt",
                 .title = "text",
                 .file_per_page = false,
                 .to_stream = true,
                 .to_terminal = true,
                 .has_paper = false,
                 .raster = false,
                 .join = PartJoin::kConcatenate,
                 .make = MakeDrawnSink<OutputFormat::kText>},
};

}  // namespace

std::span<const OutputWriter> OutputWriters() { return kWriters; }

// A format that is not in the table gets the first writer instead of an error, so a caller that
// must know compares the writer's format with the one it asked for, as OpenOutput does.
const OutputWriter& WriterOf(OutputFormat format) {
  for (const OutputWriter& w : kWriters) {
    if (w.format == format) return w;
  }
  return kWriters.front();
}

// The comparison is exact: "pdf" finds a writer, "PDF" gives null.
const OutputWriter* FindWriter(std::string_view name) {
  for (const OutputWriter& w : kWriters) {
    if (w.name == name) return &w;
  }
  return nullptr;
}

const OutputWriter* WriterForExtension(std::string_view extension) {
  std::string lower(extension);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char beyond ASCII can be. ".PDF" becomes ".pdf" and matches; "pdf"
  // without its dot does not.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const OutputWriter& w : kWriters) {
    if (w.extension == lower) return &w;
  }
  return nullptr;
}

const OutputWriter& DefaultWriter() { return kWriters.front(); }

std::vector<std::string> WriterNames() {
  std::vector<std::string> names;
  for (const OutputWriter& w : kWriters) names.emplace_back(w.name);
  return names;
}

// A null `keep` takes the whole table. With names and the conjunction "or" that gives "pdf, svg,
// png or txt"; a single word comes out alone, and no words give an empty string.
std::string FormatList(FormatWord word, std::string_view conjunction,
                       bool (*keep)(const OutputWriter&)) {
  std::vector<std::string_view> words;
  for (const OutputWriter& w : kWriters) {
    if (keep == nullptr || keep(w)) words.push_back(word == FormatWord::kName ? w.name : w.title);
  }
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      // Of four words, those at 1 and 2 get a comma before them, while the one at 3 is the last
      // and gets a space, the conjunction and another space.
      list += i + 1 < words.size() ? ", " : " ";
      if (i + 1 == words.size()) list.append(conjunction).push_back(' ');
    }
    list += words[i];
  }
  return list;
}

}  // namespace kxv::bdt
