// Page output for the host behind PageSink, in the formats of the format
// table (bdt/include/kxv/output_formats.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bdt/include/kxv/output_target.h"
#include "bdt/include/kxv/page_sink.h"

namespace kxv::bdt {

// The formats, each a row of the format table (bdt/include/kxv/output_formats.h).
enum class OutputFormat { kPdf, kSvg, kPng, kText };

// What is done with a page whose text does not fit the paper (PDF, SVG
// and PNG; text output has no paper).
enum class FitMode {
  kOff,   // drawn as it comes: what lies past the paper's edges is clipped
  kNone,  // the same, and what is clipped is counted (see PageFit)
  kAuto,  // drawn smaller, uniformly, until its text and its form fit
};

// The form a page is printed on as its printer state at the page's start
// tells it, in twips: the first line's top, and the lines of the form at
// their spacing. A page's form fits when top + lines * spacing and a
// bottom margin fit the paper.
struct PageForm {
  uint32_t top = 0;
  uint32_t lines = 0;
  uint32_t spacing = 0;
};

// How one page was set on the paper.
struct PageFit {
  // The page's drawing is scaled by this about the paper's top left
  // corner; 1 unless FitMode::kAuto made it smaller.
  double scale = 1;
  bool by_width = false;     // the longest line decided the scale, else the height
  uint32_t columns = 0;      // cells of the longest line, from the left margin
  uint32_t left = 0;         // the left margin, in twips
  uint32_t lines = 0;        // lines of the form, or of text when it is longer
  uint32_t lines_cut = 0;    // lines of text partly or wholly below the paper
  uint32_t columns_cut = 0;  // of the longest line, cells past the right edge
  // Lines longer than the paper that went on in rows below them, the page
  // being at its smallest scale (OutputOptions::wrap), and the rows added.
  uint32_t lines_wrapped = 0;
  uint32_t rows_added = 0;
  // The sheets of paper the page is set on: more than 1 when, at its
  // smallest scale and its long lines wrapped, its rows need more than
  // one sheet's height (OutputOptions::wrap).
  uint32_t sheets = 1;
  // Drawn at the smallest scale, whose type is kSmallestTypePt
  // (OutputOptions::wrap), though what the page needs is smaller.
  bool smallest = false;
};

// Which page a sheet of paper shows, and which of that page's sheets it
// is: a page too tall for the paper at its smallest scale goes on over
// more than one (OutputOptions::wrap).
struct Sheet {
  uint32_t page = 0;   // the page emitted, from 0
  uint32_t index = 0;  // of the page's sheets, from 0
  uint32_t count = 1;  // the page's sheets
};

// The smallest type, in points, that FitMode::kAuto draws while it may
// wrap lines instead (OutputOptions::wrap).
constexpr double kSmallestTypePt = 5;

struct OutputOptions {
  OutputFormat format = OutputFormat::kPdf;
  // A format of one output (PDF, text): the file written, unless `target`
  // is given. Ignored for a format of one file per page.
  std::string path;
  // A format of one output: where it goes, in place of the file `path`.
  OutputTarget target;
  // A format of one file per page (SVG, PNG): the file of the n-th page
  // emitted (n from 0), unless `page_target` is given.
  std::function<std::string(uint32_t n)> page_path;
  // A format of one file per page: where the n-th page emitted goes, in
  // place of the file page_path(n).
  std::function<OutputTarget(uint32_t n)> page_target;
  // A format of one file per page: the file of sheet `index` (from 1) of
  // the n-th page emitted, one that goes on over more than one sheet;
  // without it SheetPath(page_path(n), index). Where page_target is given
  // instead of page_path, it is asked for every sheet of the page.
  std::function<std::string(uint32_t n, uint32_t index)> sheet_path;
  // The number the printer gives the n-th page emitted (from 1), by which
  // a PDF labels its sheets; without it the page's place in the file.
  std::function<uint32_t(uint32_t n)> page_number;
  // The sheet a sink's n-th page begun shows (n from 0). OpenOutput sets
  // it for the sink behind its fitting; without it each page is a sheet of
  // its own.
  std::function<Sheet(uint32_t n)> sheet_of;
  double page_width_pt = 612;  // Letter by default
  double page_height_pt = 792;
  double dpi = 150;       // PNG resolution
  std::string title;      // PDF title, usually the input's name
  std::string face_name;  // a face tried before the defaults; may be empty
  FitMode fit = FitMode::kOff;
  // With FitMode::kAuto: a page is drawn no smaller than type of
  // kSmallestTypePt, and lines longer than the paper at that scale go on
  // in rows below, each such row marked in the margin. Without it a page
  // is drawn as small as its text needs.
  bool wrap = true;
  // The form of the n-th page emitted (n from 0); without it only the
  // text decides.
  std::function<PageForm(uint32_t n)> page_form;
  // The scale of the n-th page emitted, about the paper's top left corner;
  // without it 1. OpenOutput sets it itself for FitMode::kNone and kAuto,
  // and every sink with a paper draws each page at its scale.
  std::function<double(uint32_t n)> page_scale;
  // The pages go out as a part that the format's join puts together with
  // others (OutputWriter::join): for PDF a part for AssemblePdfParts
  // (bdt/output/pdf_parts.h) rather than a PDF file. A format joined by
  // concatenation writes its own bytes either way.
  bool part = false;
};

// Where the one output of `options` goes: `target`, else the file `path`.
OutputTarget OneTarget(const OutputOptions& options);
// Where the n-th page emitted goes: page_target(n), else the file
// page_path(n).
OutputTarget PageTarget(const OutputOptions& options, uint32_t n);

// The file of sheet `index` (from 1) of a page whose file is `path`:
// "_02", "_03", ... before its extension ("out/r-0012.png" gives
// "out/r-0012_02.png"), so that a page's sheets sort after it and before
// the next page.
std::string SheetPath(const std::string& path, uint32_t index);

class OutputSink : public PageSink {
 public:
  // Completes the output (the last page, the file's trailer). False with a
  // message when anything could not be written.
  virtual bool Finish(std::string* error) = 0;
  // Every file written so far (the names of targets that are not files).
  virtual std::vector<std::string> Files() const = 0;
  virtual uint32_t PagesEmitted() const = 0;
  // How each page emitted was set on the paper, with FitMode::kNone and
  // kAuto; empty otherwise.
  virtual std::vector<PageFit> Fits() const { return {}; }
  // The scale the last page emitted was drawn at; 1 without fitting.
  virtual double LastPageScale() const { return 1; }
};

// Loads the font configuration once for the process; answers false, with
// what to tell the user in *error, when it cannot be loaded (no memory, no
// descriptors). Call it before the threads that draw start: a failed load
// is tried again by every thread that draws, which fontconfig does not
// survive. OpenOutput calls it too.
bool LoadFonts(std::string* error);

// A sink for the options, or null with a message in *error.
std::unique_ptr<OutputSink> OpenOutput(const OutputOptions& options, std::string* error);

// Loads now what every sink needs first (the font configuration), which
// OpenOutput would load: processes forked after this share it rather than
// each loading its own.
void PrepareOutput();

}  // namespace kxv::bdt
