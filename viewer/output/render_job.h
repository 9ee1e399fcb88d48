// One document rendered into one output, as `kxview render FILE` does it:
// the format chosen, the file scanned, its pages drawn on threads as the
// memory budget allows, the parts joined and the output made to appear
// whole. A library call, for the commands and for programs with no
// command line:
//
//   const kxv::RenderJob::Result r =
//       kxv::RenderJob({.input = "report.prn", .output = "-", .format = "pdf"}, layout).Run();
//   if (!r.ok()) ... r.error ...
//
// The job writes nothing on standard error but the progress line (shown
// only on a terminal and never with LayoutSettings::quiet); its outcome,
// warnings and failure come back in the Result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "bdt/include/kxv/output_formats.h"
#include "viewer/document/settings.h"

namespace kxv {

class RenderJob {
 public:
  // Named options; a field left out keeps the default of `kxview render`
  // (each has an initialiser, so that a designated initialiser may leave
  // any out).
  struct Options {
    std::string input{};   // the file to read
    std::string name{};    // its name to show and to title the output; empty: input
    std::string output{};  // "-": standard output; empty: input's name with the
                           // format's extension, in the current folder
    std::string format{};  // empty: from the output's extension, else pdf
    std::string pages{};   // "1-3,7"; empty: every page
    double dpi = 150;
    std::string paper{};  // empty: the system's (PAPERSIZE, /etc/papersize), else letter
    bool landscape = false;
    std::string fit = "auto";  // auto: pages that do not fit are drawn smaller; none: cut
    // With fit auto: "on", pages no smaller than legible type, long lines
    // wrapped beyond; "off", as small as their text needs.
    std::string wrap = "on";
    std::optional<std::string> highlight{};
    bool ignore_case = false;
    unsigned jobs = 0;  // threads that draw; 0: one per processor
    // PDF: the pages go to the output as a part that several files' parts
    // are assembled from (bdt/include/kxv/part_join.h), not as a PDF.
    bool pdf_part = false;
    // The name the warnings give the file, when it is one among several.
    std::string warn_as{};
  };

  struct Result {
    std::string error{};                  // what went wrong and what to do; empty: done
    std::size_t pages = 0;                // the pages drawn
    std::size_t sheets = 0;               // the sheets of paper they went on
    std::vector<std::string> outputs{};   // the files written, as named; none on standard output
    std::vector<std::string> warnings{};  // each a line, without the program's name
    bool ok() const { return error.empty(); }
  };

  // `layout`: how the filter lays the pages out, as for every command.
  explicit RenderJob(Options options, viewer::LayoutSettings layout = {})
      : options_(std::move(options)), layout_(std::move(layout)) {}

  // Renders; a failure is in the Result, and no output is left behind
  // then. Only what is no fault of the input or the options (memory
  // exhausted) is thrown.
  Result Run() const;

  const Options& options() const { return options_; }
  const viewer::LayoutSettings& layout() const { return layout_; }

 private:
  Options options_;
  viewer::LayoutSettings layout_;
};

}  // namespace kxv

namespace kxv::viewer {

// The format row `o` asks for, by --format or by the output's extension.
// Throws Error.
const kxv::bdt::OutputWriter& ChooseFormat(const RenderJob::Options& o);

// Standard output on a terminal takes only what a terminal shows: throws
// Error, ending in `advice`, when `target` is "-" and the format is not
// for a terminal that standard output is.
void CheckTerminal(const kxv::bdt::OutputWriter& format, const std::string& target,
                   const std::string& advice);

// The output's options but for where its files go, with the font of
// `settings`.
kxv::bdt::OutputOptions BaseOutput(const RenderJob::Options& o, const LayoutSettings& settings,
                                   const kxv::bdt::OutputWriter& format);

}  // namespace kxv::viewer
