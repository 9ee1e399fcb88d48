// Page output for the host: PDF, SVG, PNG and plain text behind PageSink.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bdt/page_sink.h"

namespace kxv::bdt {

enum class OutputFormat { kPdf, kSvg, kPng, kText };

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
};

// A sink for the options, or null with a message in *error.
std::unique_ptr<OutputSink> OpenOutput(const OutputOptions& options,
                                       std::string* error);

}  // namespace kxv::bdt
