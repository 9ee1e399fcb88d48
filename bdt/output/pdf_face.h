// A face as the PDF output uses it, read from its file through HarfBuzz:
// the code each glyph is shown by, the width the text layer gives it, the
// character it stands for, and its subset for embedding.
//
// A glyph is as wide as the face says; the grid's faces are drawn at a
// scale that makes their digit zero one cell wide, so that in a face of
// fixed pitch every character's width is its cells on the grid.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct hb_face_t;
struct hb_font_t;

namespace kxv::bdt {

class PdfFace {
 public:
  // Null when the file cannot be read as a face.
  static std::unique_ptr<PdfFace> Open(const std::string& file, int index);
  // Open, once for the process: every sink, writer and thread that asks
  // for the same face while its file stays as it was (the same file, size
  // and time) shares one. Null when the file cannot be read as a face.
  static std::shared_ptr<const PdfFace> Shared(const std::string& file, int index);
  ~PdfFace();
  PdfFace(const PdfFace&) = delete;
  PdfFace& operator=(const PdfFace&) = delete;

  // Outlines in a CFF table (shown by CID) rather than TrueType glyphs
  // (shown by glyph id).
  bool cff() const { return cff_; }
  // A CFF keyed by CID is embedded as that table alone, whose charset
  // takes each CID to its glyph; any other CFF as an OpenType program
  // whose glyph ids are the CIDs.
  bool cid_keyed() const { return !cids_.empty(); }
  uint32_t glyph_count() const { return glyph_count_; }
  // The two-byte code that shows `glyph` in a content stream.
  uint16_t Code(uint32_t glyph) const {
    return glyph < cids_.size() ? cids_[glyph] : static_cast<uint16_t>(glyph);
  }
  // Thousandths of the size.
  int Width(uint32_t glyph) const { return glyph < widths_.size() ? widths_[glyph] : 0; }
  // The width of one cell, in thousandths of the size.
  int cell_width() const { return cell_width_; }
  // The character `glyph` stands for, 0 when no character reaches it.
  // Of several, a unified ideograph is preferred to a radical or a
  // compatibility ideograph drawn the same, and then the lowest.
  char32_t Character(uint32_t glyph) const {
    return glyph < character_.size() ? character_[glyph] : 0;
  }
  const std::string& postscript_name() const { return postscript_name_; }

  // What the font descriptor says of the face, in thousandths of the size.
  struct Metrics {
    int x_min = 0, y_min = 0, x_max = 1000, y_max = 1000;
    int ascent = 800, descent = -200, cap_height = 700;
    int italic_angle = 0;
  };
  const Metrics& metrics() const { return metrics_; }

  // The face cut down to `glyphs` (glyph ids of this face, ascending),
  // its tables for PDF only (for a CFF keyed by CID, its CFF table); for
  // TrueType outlines `new_ids` gets for every glyph of `glyphs` its id
  // in the subset. Empty when HarfBuzz cannot make it. The subsets of the
  // last few sets of glyphs asked for are kept, so that documents drawn
  // one after another with the same characters cut the face once; any
  // thread may ask.
  std::string Subset(const std::vector<uint32_t>& glyphs, std::vector<uint32_t>* new_ids) const;
  // Subset, and that program as a PDF stream compresses it (Deflate) in
  // `packed`, kept with it.
  std::string Subset(const std::vector<uint32_t>& glyphs, std::vector<uint32_t>* new_ids,
                     std::string* packed) const;

 private:
  PdfFace() = default;
  void ReadCharacters();
  void ReadWidths();

  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
  bool cff_ = false;
  uint32_t glyph_count_ = 0;
  unsigned upem_ = 1000;
  int cell_width_ = 600;
  std::vector<uint16_t> cids_;  // CFF keyed by CID: the CID of each glyph
  std::vector<char32_t> character_;
  std::vector<int> widths_;
  std::string postscript_name_;
  Metrics metrics_;

  std::string MakeSubset(const std::vector<uint32_t>& glyphs, std::vector<uint32_t>* new_ids) const;
  struct Cut {
    std::string program;
    std::vector<uint32_t> new_ids;
    std::string packed;
  };
  mutable std::mutex subsets_lock_;
  mutable std::map<std::vector<uint32_t>, Cut> subsets_;
  mutable std::size_t subset_bytes_ = 0;
};

}  // namespace kxv::bdt
