// Page output for the host: PDF, SVG, PNG and plain text behind PageSink.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bdt/output/page_sink.h"

namespace kxv::bdt {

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
  bool by_width = false;  // the longest line decided the scale, else the height
  uint32_t columns = 0;   // cells of the longest line, from the left margin
  uint32_t left = 0;      // the left margin, in twips
  uint32_t lines = 0;     // lines of the form, or of text when it is longer
  uint32_t lines_cut = 0;    // lines of text partly or wholly below the paper
  uint32_t columns_cut = 0;  // of the longest line, cells past the right edge
};

struct OutputOptions {
  OutputFormat format = OutputFormat::kPdf;
  // PDF and text: the one file written. Ignored for SVG and PNG.
  std::string path;
  // SVG and PNG: the file of the n-th page emitted (n from 0).
  std::function<std::string(uint32_t n)> page_path;
  double page_width_pt = 612;   // Letter by default
  double page_height_pt = 792;
  double dpi = 150;             // PNG resolution
  std::string title;            // PDF title, usually the input's name
  std::string face_name;        // a face tried before the defaults; may be empty
  FitMode fit = FitMode::kOff;
  // The form of the n-th page emitted (n from 0); without it only the
  // text decides.
  std::function<PageForm(uint32_t n)> page_form;
  // The scale of the n-th page emitted, about the paper's top left corner;
  // without it 1. OpenOutput sets it itself for FitMode::kNone and kAuto,
  // and every sink with a paper draws each page at its scale.
  std::function<double(uint32_t n)> page_scale;
  // PDF: the pages go to `path` as a part for AssemblePdfParts
  // (bdt/pdf_parts.h) rather than as a PDF file.
  bool pdf_part = false;
};

class OutputSink : public PageSink {
 public:
  // Completes the output (the last page, the file's trailer). False with a
  // message when anything could not be written.
  virtual bool Finish(std::string* error) = 0;
  // Every file written so far.
  virtual std::vector<std::string> Files() const = 0;
  virtual uint32_t PagesEmitted() const = 0;
  // How each page emitted was set on the paper, with FitMode::kNone and
  // kAuto; empty otherwise.
  virtual std::vector<PageFit> Fits() const { return {}; }
  // The scale the last page emitted was drawn at; 1 without fitting.
  virtual double LastPageScale() const { return 1; }
};

// A sink for the options, or null with a message in *error.
std::unique_ptr<OutputSink> OpenOutput(const OutputOptions& options,
                                       std::string* error);

}  // namespace kxv::bdt
