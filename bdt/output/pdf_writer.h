// The PDF file put together from its pages: each page's compressed
// content stream as it comes, then every face the pages used, embedded
// once as a subset of the glyphs they showed, the page tree, the document
// information and the cross-reference table.
//
// A page names its fonts /F1, /F2, ... in the order it first shows them,
// and its images /Im1, /Im2, ... in the order it draws them,
// and lists the glyphs of each that the sink which drew it had not shown
// before. The file depends only on the pages, in order: pages drawn by
// several sinks, each listing what it had not shown, give the same file
// as those of one sink. Objects are numbered as the pages first need
// them; a face's objects are numbered on its first page and written last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "bdt/include/kxv/part_join.h"

namespace kxv::bdt {

struct PdfGlyphUse {
  uint32_t glyph;
  // The text of the glyph when no character of the face reaches it.
  std::string text;
  // Its advance on the page, in thousandths of the font's size (to a
  // thousandth): the cells it takes, so that readers that lay the text
  // out from the widths find each glyph where the next one starts.
  double width = 0;
};

// A face as the pages use it: `cell` (thousandths of the size, to a
// thousandth) is the advance of one cell in it, which the widths of its
// glyphs follow. A face drawn at two such advances is two fonts that
// share one embedded subset.
//
// Its glyphs are shown by two-byte codes (their glyph ids, or CIDs in a
// CFF keyed by CID), or, with `one_byte`, by one byte each: the character
// the glyph stands for, below U+0100, each glyph one cell wide. The two
// codings of a face at one advance are two fonts too.
struct PdfPageFont {
  std::string file;
  int32_t index = 0;
  double cell = 0;
  std::vector<PdfGlyphUse> glyphs;  // newly shown
  bool one_byte = false;
};

// A bit image of a page, drawn through an image mask: a set bit marks
// the page in the fill colour.
struct PdfPageImage {
  uint32_t width = 0;  // samples of a row
  uint32_t height = 0;
  std::string rows;  // zlib-compressed, each row (width + 7) / 8 bytes
};

struct PdfPage {
  std::string content;               // zlib-compressed
  std::vector<PdfPageFont> fonts;    // /F1 first
  std::vector<PdfPageImage> images;  // /Im1 first
  // The printer's page it shows (from 1; 0: its place among the pages
  // of the file, counted by their first sheets), and
  // which of that page's sheets it is: the page's label, "12" for a page
  // of one sheet, "12 (2/3)" for the second of three.
  uint32_t number = 0;
  uint32_t sheet = 0;
  uint32_t sheets = 1;
};

// Where a PDF sink's pages go.
class PdfPageTarget {
 public:
  virtual ~PdfPageTarget() = default;
  virtual void AddPage(const PdfPage& page) = 0;
  // False, with a message, when anything could not be written.
  virtual bool Finish(std::string* error) = 0;
};

// A PDF file to OneTarget(options), its title from options.title. Its
// pages are labelled by their numbers (PdfPage::number); a file whose
// labels are its pages' places, 1 to n, has no labels of its own. A document of
// no page gets one blank page, so that it is still a file readers open.
// With `outline`, the document has one outline entry for each, in order,
// each going to the top of its page, and opens with the outline shown;
// an entry past the last page is left out. Null, with a message, when the
// file cannot be created.
std::unique_ptr<PdfPageTarget> OpenPdfWriter(const OutputOptions& options, std::string* error,
                                             std::vector<PdfOutlineEntry> outline = {});

}  // namespace kxv::bdt
