// PDF: one file holding every page, written by our own writer. Each page
// is one content stream: highlight boxes, then the glyphs of each run in
// their cells, blanks as the face's space glyph, so that the text taken
// from the page keeps its columns. The glyphs of a face are shown by
// their ids; text the face cannot draw on its own is shaped and shown in
// the faces the shaper found, copied as its characters.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bdt/include/kxv/code_points.h"
#include "bdt/include/kxv/output.h"
#include "bdt/output/cell_font.h"
#include "bdt/output/cell_metrics.h"
#include "bdt/output/deflate_literals.h"
#include "bdt/output/image_rows.h"
#include "bdt/output/page_fonts.h"
#include "bdt/output/page_pen.h"
#include "bdt/output/pdf_content.h"
#include "bdt/output/pdf_face.h"
#include "bdt/output/pdf_parts.h"
#include "bdt/output/pdf_syntax.h"
#include "bdt/output/pdf_writer.h"
#include "bdt/output/text_colors.h"
#include "bdt/output/text_shaper.h"

namespace kxv::bdt {

namespace {

// A face as this sink shows it at one advance per cell.
struct FaceUse {
  std::string file;
  int index = 0;
  double cell = 0;  // thousandths of the size per cell
  const PdfFace* face = nullptr;
  std::vector<bool> shown;    // by this sink, on any page
  std::vector<double> width;  // of each glyph shown, as its font lists it
  int resource = 0;           // its /F number on the page; 0: not used there yet
  // Shown by one-byte codes (PdfPageFont::one_byte); of one shown by two,
  // the same face at the same advance shown by one, once made.
  bool one_byte = false;
  struct FaceUse* bytes = nullptr;
};

// To a thousandth, as the file writes it.
double Thousandths(double v) { return std::round(v * 1000) / 1000; }

// The byte `c` of a code as a literal string holds it, into `out`;
// answers its length, 1 or 2.
uint8_t EscapedCodeByte(char c, char* out) {
  if (!PdfContent::NeedsEscape(c)) {
    out[0] = c;
    return 1;
  }
  out[0] = '\\';
  out[1] = c == '\r' ? 'r' : c;
  return 2;
}

class PdfSink final : public OutputSink {
 public:
  PdfSink(const OutputOptions& options, std::unique_ptr<PdfPageTarget> target)
      : options_(options), fonts_(options.face_name), target_(std::move(target)) {
    if (const OutputTarget out = OneTarget(options); !out.name().empty()) {
      files_.push_back(out.name());
    }
  }

  void BeginPage() override {
    if (page_open_) EndPage();
    if (finished_) return;
    content_.Clear();
    page_ = PdfPage{};
    const Sheet sheet = options_.sheet_of ? options_.sheet_of(pages_) : Sheet{pages_, 0, 1};
    page_.number = options_.page_number ? options_.page_number(sheet.page) : 0;
    page_.sheet = sheet.index;
    page_.sheets = sheet.count;
    for (auto& [key, use] : faces_) use.resource = 0;
    pen_.Reset();
    page_open_ = true;
    // The page is drawn at its scale about the paper's top left corner:
    // in the page's own points the paper is its size over the scale.
    const double scale = options_.page_scale ? options_.page_scale(pages_) : 1;
    scale_ = std::isfinite(scale) && scale > 0 ? scale : 1;
    // The content stream writes it to a thousandth: taken down to that,
    // so that the page's points and the paper meet exactly.
    if (scale_ < 1) scale_ = std::max(std::floor(scale_ * 1000), 1.0) / 1000;
    paper_width_ = options_.page_width_pt / scale_;
    paper_height_ = options_.page_height_pt / scale_;
    if (scale_ != 1) content_.Scale(scale_);
  }

  void EndPage() override {
    if (!page_open_) return;
    page_open_ = false;
    // A content stream is mostly text, whose strings repeat too little for
    // a search for them to pay: its bytes are coded one by one, unless
    // that packs them too little (measured: 4.3 to 4.6 bits a byte for
    // Latin text, 5.9 for the two-byte codes of CJK, which a search
    // for repeats packs into 2.7).
    constexpr double kMostLiteralBits = 5.2;
    const std::string& content = content_.Finish();
    if (!DeflateLiteralsWithin(content, page_.content, kMostLiteralBits)) {
      Deflate(content, page_.content);
    }
    target_->AddPage(page_);
    ++pages_;
  }

  void SetPosition(uint32_t top, uint32_t left) override { pen_.SetPosition(top, left); }
  void MoveInline(uint32_t inline_pos) override { pen_.MoveInline(inline_pos); }
  void MoveBaseline(int32_t advance) override {
    pen_.MoveBaseline(advance, kCellAscent * fonts_.Current().size_pt() * kTwipsPerPoint);
  }
  // The blanks a tab jumps over are drawn, so that its line copies out
  // with its columns, as the blanks of the text do.
  void MoveToTabStop(uint32_t margin) override {
    const double from = pen_.x();
    bdt::MoveToTabStop(pen_, fonts_.Current(), margin, paper_width_);
    WriteBlanks(from, pen_.x());
  }
  void MoveBackCell(uint32_t margin) override { bdt::MoveBackCell(pen_, fonts_.Current(), margin); }
  void BindFont(const FontBinding& binding) override { fonts_.Bind(binding); }
  void SelectFont(uint16_t local_id) override { fonts_.Select(local_id); }
  void SetTextAttributes(uint32_t attributes, uint32_t foreground, uint32_t background) override {
    colors_ = ColorsOf(attributes, foreground, background);
  }
  void WriteRun(std::u16string_view units, bool highlighted) override;
  void WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t style) override;
  void DrawBitImage(const BitImage& image) override;

  bool Finish(std::string* error) override {
    if (!finished_) {
      EndPage();
      finished_ = true;
      if (!target_->Finish(&error_) && error_.empty()) {
        error_ = "could not write '" + OneTarget(options_).name() + "'";
      }
      if (error_.empty()) error_ = fonts_.failure();
    }
    if (!error_.empty()) {
      if (error != nullptr) *error = error_;
      return false;
    }
    return true;
  }
  std::vector<std::string> Files() const override { return files_; }
  uint32_t PagesEmitted() const override { return pages_; }

 private:
  const PdfFace* Opened(const std::string& file, int index);
  // The face of `file` at `cell` thousandths of its size per cell (the
  // face's own cell width when negative); null when it cannot be read.
  FaceUse* FaceOf(const std::string& file, int index, double cell);
  // `use` shown by one-byte codes.
  FaceUse& BytesOf(FaceUse& use);
  FaceUse* FaceOf(const CellFont& f) {
    if (!f.usable() || f.file().empty()) return nullptr;
    if (&f == last_font_) return last_face_;
    last_font_ = &f;
    return last_face_ = FaceOf(f.file(), f.face_index(), -1);
  }
  // The /F number of `use` on this page, and the glyph noted as shown,
  // `width` thousandths of the size wide unless it was shown before.
  int Show(FaceUse& use, uint32_t glyph, std::string_view text, double width) {
    if (use.resource != 0 && glyph < use.shown.size() && use.shown[glyph]) return use.resource;
    return ShowFirst(use, glyph, text, width);
  }
  int ShowFirst(FaceUse& use, uint32_t glyph, std::string_view text, double width);
  // The /F number of `use` on this page.
  int Resource(FaceUse& use);
  // The fallback face of `p`, a glyph of `f`'s, at the cell it takes there.
  FaceUse* FallbackOf(CellFont& f, const Placed& p);
  // The width the font of `use` gives `glyph`, once shown.
  static double WidthOf(const FaceUse& use, uint32_t glyph) {
    return glyph < use.width.size() ? use.width[glyph] : use.face->Width(glyph);
  }
  // Blanks over the cells between two positions of the pen on its line,
  // ending at `to`; the pen ends there.
  void WriteBlanks(double from, double to);
  // A run whose every character is a glyph of the font's face in its
  // cells, all on the page, drawn straight from the font's cache; false,
  // having drawn nothing, for any other run (the glyphs it met may have
  // been noted as shown, as the other way of drawing would note them).
  bool DrawDirect(CellFont& f, std::u16string_view units, double x0, double baseline, double cell);
  void DrawPlaced(CellFont& f, double x0, double y, double cell);
  void Shape(CellFont& f, std::size_t first, std::size_t end, double x0, double y, double cell);

  OutputOptions options_;
  double scale_ = 1;        // of the open page
  double paper_width_ = 0;  // the paper in the open page's own points
  double paper_height_ = 0;
  PageFonts fonts_;
  std::unique_ptr<PdfPageTarget> target_;
  PagePen pen_;
  std::unique_ptr<TextShaper> shaper_;  // made when first needed
  std::map<std::string, std::shared_ptr<const PdfFace>> opened_;
  std::map<std::string, FaceUse> faces_;
  const CellFont* last_font_ = nullptr;
  FaceUse* last_face_ = nullptr;
  const CellFont* fallbacks_font_ = nullptr;
  // Of fallbacks_font_'s fallback faces, by number: the last used and its cell.
  std::vector<std::pair<FaceUse*, uint16_t>> fallback_uses_;

  RunColors colors_;  // of the text attributes in force
  PdfContent content_;
  PdfPage page_;
  bool page_open_ = false;
  bool finished_ = false;
  uint32_t pages_ = 0;
  std::vector<std::string> files_;
  std::string error_;

  // Reused by every run.
  std::vector<Placed> placed_;
  std::string utf8_;
  std::vector<uint32_t> cell_of_byte_;
  std::vector<ShapedItem> items_;
  std::string spelled_;
  std::string text_;
  std::u16string blanks_;
  // Of the font DrawDirect drew last, by UTF-16 unit: what it draws.
  // How a unit is drawn straight from the font's cache in two-byte codes.
  struct DirectCode {
    enum : uint8_t {
      kKnown = 1,
      kDirect = 2,  // a glyph of the face, in its cells
      kNew = 4      // not noted as shown in the font yet
    };
    uint8_t flags = 0;
    uint8_t cells = 0;
    uint8_t length = 0;  // of its code as a literal string holds it
    char bytes[4] = {};
    uint32_t glyph = 0;
  };
  using DirectPage = std::array<DirectCode, 256>;
  // A unit below U+0100 drawn straight whose glyph takes one cell is shown
  // by a one-byte code, the character itself, when every unit of its run
  // is.
  struct ByteCode {
    enum : uint8_t {
      kKnown = 1,
      kOneByte = 2,
      kNew = 4  // not noted as shown in the font of one-byte codes yet
    };
    char bytes[2] = {};
    uint8_t length = 0;
    uint8_t flags = 0;
  };
  DirectCode& FillDirect(CellFont& f, FaceUse& use, char16_t u);
  ByteCode& FillByte(CellFont& f, FaceUse& use, char16_t u);
  // Notes the glyphs of a run DrawDirect draws in `use` (of two-byte
  // codes), or in `bytes` (of one-byte codes), that were not noted there
  // yet; false when one of them was shown at another width since.
  bool NoteDirect(FaceUse& use, std::u16string_view units);
  bool NoteBytes(FaceUse& bytes, std::u16string_view units);
  // The pages of a font's codes by the high byte of the unit; those not
  // met yet are one page of codes not known.
  struct DirectFont {
    explicit DirectFont(const CellFont* f) : font(f) { pages.fill(&unknown); }
    const CellFont* font;
    std::array<DirectPage*, 256> pages;
    DirectPage unknown;
    std::vector<std::unique_ptr<DirectPage>> filled;
    std::array<ByteCode, 256> latin;
    // Whether a unit below U+0100 is shown by itself, needing no escape,
    // and its glyph was noted: most units of a run.
    std::array<bool, 256> plain{};
  };
  std::vector<std::unique_ptr<DirectFont>> direct_fonts_;
  DirectFont* direct_ = nullptr;  // of the last run DrawDirect drew
  std::string line_;              // the string of a run DrawDirect draws
  std::string rows_;              // of a bit image
};

const PdfFace* PdfSink::Opened(const std::string& file, int index) {
  std::string key = file;
  key.push_back('\n');
  AppendInt(key, index);
  auto found = opened_.find(key);
  if (found == opened_.end()) found = opened_.emplace(key, PdfFace::Shared(file, index)).first;
  return found->second.get();
}

FaceUse* PdfSink::FaceOf(const std::string& file, int index, double cell) {
  const PdfFace* face = Opened(file, index);
  if (face == nullptr) return nullptr;
  if (cell < 0) cell = face->cell_width();
  cell = Thousandths(cell);
  std::string key = file;
  key.push_back('\n');
  AppendInt(key, index);
  key.push_back('\n');
  AppendNumber(key, cell);
  auto found = faces_.find(key);
  if (found == faces_.end()) {
    FaceUse use;
    use.file = file;
    use.index = index;
    use.cell = cell;
    use.face = face;
    use.shown.assign(face->glyph_count(), false);
    use.width.assign(face->glyph_count(), 0);
    found = faces_.emplace(key, std::move(use)).first;
  }
  return &found->second;
}

FaceUse& PdfSink::BytesOf(FaceUse& use) {
  if (use.bytes != nullptr) return *use.bytes;
  std::string key = use.file;
  key.push_back('\n');
  AppendInt(key, use.index);
  key.push_back('\n');
  AppendNumber(key, use.cell);
  key.append("\nbytes");
  FaceUse bytes;
  bytes.file = use.file;
  bytes.index = use.index;
  bytes.cell = use.cell;
  bytes.face = use.face;
  bytes.shown.assign(use.face->glyph_count(), false);
  bytes.width.assign(use.face->glyph_count(), 0);
  bytes.one_byte = true;
  use.bytes = &faces_.emplace(key, std::move(bytes)).first->second;
  return *use.bytes;
}

int PdfSink::Resource(FaceUse& use) {
  if (use.resource == 0) {
    page_.fonts.push_back(PdfPageFont{use.file, use.index, use.cell, {}, use.one_byte});
    use.resource = static_cast<int>(page_.fonts.size());
  }
  return use.resource;
}

int PdfSink::ShowFirst(FaceUse& use, uint32_t glyph, std::string_view text, double width) {
  Resource(use);
  if (glyph < use.shown.size() && !use.shown[glyph]) {
    use.shown[glyph] = true;
    use.width[glyph] = Thousandths(width);
    PdfGlyphUse g{glyph, {}, use.width[glyph]};
    // The missing glyph stands for no character of its own.
    if (use.face->Character(glyph) == 0 && glyph != 0) g.text = text;
    page_.fonts[static_cast<std::size_t>(use.resource - 1)].glyphs.push_back(std::move(g));
  }
  return use.resource;
}

void PdfSink::WriteBlanks(double from, double to) {
  const double cell = fonts_.Current().cell_twips();
  if (cell <= 0 || to <= from) return;
  // A stop is a whole number of cells on from the margin; a pen between
  // cells leaves the part of a cell before it bare.
  const double cells = std::floor((to - from) / cell + 1e-6);
  if (cells < 1 || cells > 1024) return;
  blanks_.assign(static_cast<std::size_t>(cells), u' ');
  pen_.Advance(-(to - from));
  pen_.Advance(to - from - cells * cell);
  WriteRun(blanks_, false);
  pen_.Advance(to - pen_.x());
}

void PdfSink::WriteRun(std::u16string_view units, bool highlighted) {
  if (!page_open_ || units.empty()) return;
  CellFont& f = fonts_.Current();
  const double cell = f.cell_twips() / kTwipsPerPoint;
  const double size = f.size_pt();
  const double x0 = pen_.x() / kTwipsPerPoint;
  const double baseline = pen_.Baseline(kCellAscent * size * kTwipsPerPoint) / kTwipsPerPoint;
  const double top = baseline - kCellAscent * size;
  if (!highlighted && DrawDirect(f, units, x0, baseline, cell)) return;
  const Placement run = PlaceRun(units, f, placed_, /*fallbacks=*/true);
  pen_.Advance(run.cells * f.cell_twips());

  const bool on_page =
      top < paper_height_ && baseline + kCellDescent * size > 0 && x0 < paper_width_;
  if (!on_page || (run.cells == 0 && !run.shaped)) return;
  const double y = paper_height_ - baseline;
  content_.SetColor(colors_.fill);
  if (highlighted && run.cells > 0) {
    content_.Box(x0, paper_height_ - top - size, run.cells * cell, size);
  } else if (colors_.box && run.cells > 0) {
    content_.ColorBox(x0, paper_height_ - top - size, run.cells * cell, size, colors_.box_rgb);
  }
  if (run.right_to_left) {
    // The whole run, so that the bidirectional order spans its words.
    Shape(f, 0, placed_.size(), x0, y, cell);
  } else {
    DrawPlaced(f, x0, y, cell);
  }
}

PdfSink::DirectCode& PdfSink::FillDirect(CellFont& f, FaceUse& use, char16_t u) {
  DirectPage*& page = direct_->pages[u >> 8];
  if (page == &direct_->unknown) {
    page = direct_->filled.emplace_back(std::make_unique<DirectPage>()).get();
  }
  DirectCode& d = (*page)[u & 0xFF];
  d.flags = DirectCode::kKnown;
  const CellGlyph& g = f.Lookup(u);
  const PdfFace& face = *use.face;
  if ((g.route != CellRoute::kGlyph && g.route != CellRoute::kBlank) || g.glyph == 0 ||
      (g.route == CellRoute::kBlank && u != 0x20) || face.Character(g.glyph) != u ||
      g.glyph >= use.shown.size()) {
    return d;
  }
  const double width = g.cells * use.cell;
  if (use.shown[g.glyph] && use.width[g.glyph] != width) return d;
  d.flags |= DirectCode::kDirect | DirectCode::kNew;
  d.cells = g.cells;
  d.glyph = g.glyph;
  const uint16_t code = face.Code(g.glyph);
  for (const char c : {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}) {
    d.length += EscapedCodeByte(c, d.bytes + d.length);
  }
  return d;
}

PdfSink::ByteCode& PdfSink::FillByte(CellFont& f, FaceUse& use, char16_t u) {
  const DirectCode* d = &(*direct_->pages[0])[u];
  if ((d->flags & DirectCode::kKnown) == 0) d = &FillDirect(f, use, u);
  ByteCode& b = direct_->latin[u];
  b.flags = ByteCode::kKnown;
  if ((d->flags & DirectCode::kDirect) != 0 && d->cells == 1) {
    b.flags |= ByteCode::kOneByte | ByteCode::kNew;
    b.length = EscapedCodeByte(static_cast<char>(u), b.bytes);
  }
  return b;
}

bool PdfSink::NoteDirect(FaceUse& use, std::u16string_view units) {
  for (const char16_t u : units) {
    DirectCode& d = (*direct_->pages[u >> 8])[u & 0xFF];
    if ((d.flags & DirectCode::kNew) == 0) continue;
    const double width = d.cells * use.cell;
    if (use.shown[d.glyph] && use.width[d.glyph] != width) {
      d.flags &= static_cast<uint8_t>(~DirectCode::kDirect);
      return false;
    }
    Show(use, d.glyph, {}, width);
    d.flags &= static_cast<uint8_t>(~DirectCode::kNew);
  }
  return true;
}

bool PdfSink::NoteBytes(FaceUse& bytes, std::u16string_view units) {
  for (const char16_t u : units) {
    ByteCode& b = direct_->latin[u];
    if ((b.flags & ByteCode::kNew) == 0) continue;
    const uint32_t glyph = (*direct_->pages[0])[u].glyph;
    if (bytes.shown[glyph] && bytes.width[glyph] != bytes.cell) {
      b.flags &= static_cast<uint8_t>(~ByteCode::kOneByte);
      return false;
    }
    Show(bytes, glyph, {}, bytes.cell);
    b.flags &= static_cast<uint8_t>(~ByteCode::kNew);
    if (b.length == 1) direct_->plain[u] = true;
  }
  return true;
}

bool PdfSink::DrawDirect(CellFont& f, std::u16string_view units, double x0, double baseline,
                         double cell) {
  FaceUse* use = FaceOf(f);
  if (use == nullptr) return false;
  // A run off the page is left to the shaped path, which draws nothing of
  // it, before any of its glyphs is noted: noting one puts the font on
  // this page, and a page's resources must not depend on the pages drawn
  // before it by the same sink (parts drawn on threads are joined into
  // the file one sink makes).
  const double size = f.size_pt();
  if (x0 >= paper_width_ || baseline - kCellAscent * size >= paper_height_ ||
      baseline + kCellDescent * size <= 0) {
    return false;
  }
  if (direct_ == nullptr || direct_->font != &f) {
    direct_ = nullptr;
    for (const auto& known : direct_fonts_) {
      if (known->font == &f) direct_ = known.get();
    }
    if (direct_ == nullptr) {
      direct_ = direct_fonts_.emplace_back(std::make_unique<DirectFont>(&f)).get();
    }
  }
  // Every code takes at most four bytes escaped. The run is written in
  // one-byte codes as it is read, and again in two-byte codes should one
  // of its units have none.
  if (line_.size() < units.size() * 4) line_.resize(units.size() * 4);
  char* const start = line_.data();
  char* out = start;
  const bool* const plain = direct_->plain.data();
  std::size_t k = 0;
  for (; k < units.size(); ++k) {
    const char16_t u = units[k];
    if (u >= 0x100 || !plain[u]) break;
    out[k] = static_cast<char>(u);
  }
  out += k;
  const ByteCode* const latin = direct_->latin.data();
  uint8_t byte_flags = 0;  // of all its codes
  for (; k < units.size(); ++k) {
    const char16_t u = units[k];
    if (u >= 0x100) break;
    const ByteCode* b = &latin[u];
    if ((b->flags & ByteCode::kOneByte) == 0) {
      if ((b->flags & ByteCode::kKnown) != 0) break;
      b = &FillByte(f, *use, u);
      if ((b->flags & ByteCode::kOneByte) == 0) break;
    }
    std::memcpy(out, b->bytes, sizeof b->bytes);
    out += b->length;
    byte_flags |= b->flags;
  }
  FaceUse* shown_in = use;
  auto cells = static_cast<uint32_t>(units.size());  // one each, in one-byte codes
  if (k == units.size()) {
    if (x0 + cells * cell > paper_width_) return false;
    shown_in = &BytesOf(*use);
    if ((byte_flags & ByteCode::kNew) != 0 && !NoteBytes(*shown_in, units)) return false;
  } else {
    out = start;
    cells = 0;
    uint8_t flags = 0;
    DirectPage* const* const pages = direct_->pages.data();
    for (const char16_t u : units) {
      const DirectCode* d = &(*pages[u >> 8])[u & 0xFF];
      if ((d->flags & DirectCode::kDirect) == 0) {
        if ((d->flags & DirectCode::kKnown) != 0) return false;
        d = &FillDirect(f, *use, u);
        if ((d->flags & DirectCode::kDirect) == 0) return false;
      }
      std::memcpy(out, d->bytes, sizeof d->bytes);
      out += d->length;
      cells += d->cells;
      flags |= d->flags;
    }
    if (x0 + cells * cell > paper_width_) return false;
    if ((flags & DirectCode::kNew) != 0 && !NoteDirect(*use, units)) return false;
  }
  pen_.Advance(cells * f.cell_twips());
  // Every glyph is as wide as its cells: the line is its codes. The page
  // needs the font, whose glyphs were noted as shown when first drawn.
  content_.GlyphLine(Resource(*shown_in), cell * 1000 / use->cell, size, x0,
                     paper_height_ - baseline, f.emboldened(),
                     std::string_view(start, static_cast<std::size_t>(out - start)));
  return true;
}

void PdfSink::WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t style) {
  if (!page_open_ || units.empty()) return;
  const double x0 = pen_.x();
  const double cells = WriteStruck(fonts_, pen_, style, [&] { WriteRun(units, highlighted); });
  if ((style & kStruckUnderlined) == 0 || cells == 0) return;
  const CellFont& plain = fonts_.Current();
  const double size = plain.size_pt();
  const double baseline = pen_.Baseline(kCellAscent * size * kTwipsPerPoint) / kTwipsPerPoint;
  const double left = x0 / kTwipsPerPoint;
  if (left >= paper_width_ || baseline - kCellAscent * size >= paper_height_) {
    return;
  }
  const double thickness = kUnderlineThickness * size;
  content_.Rule(left, paper_height_ - baseline - kUnderlineBelow * size - thickness,
                cells * plain.cell_twips() / kTwipsPerPoint, thickness);
}

FaceUse* PdfSink::FallbackOf(CellFont& f, const Placed& p) {
  if (&f != fallbacks_font_) {
    fallbacks_font_ = &f;
    fallback_uses_.clear();
  }
  const uint16_t cell = f.WithFallback(p.c).fallback_cell;
  if (fallback_uses_.size() <= p.face) fallback_uses_.resize(p.face + 1u);
  auto& [use, of_cell] = fallback_uses_[p.face];
  if (use == nullptr || of_cell != cell) {
    const FallbackFace& face = f.fallback(p.face);
    use = FaceOf(face.file, face.index, cell);
    of_cell = cell;
  }
  return use;
}

void PdfSink::DrawBitImage(const BitImage& image) {
  if (!page_open_) return;
  const double ascent = kCellAscent * fonts_.Current().size_pt() * kTwipsPerPoint;
  const double left = pen_.x() / kTwipsPerPoint;
  const double top = (pen_.Baseline(ascent) - ascent) / kTwipsPerPoint;
  pen_.Advance(image.width_twips());
  const double width = image.width_twips() / kTwipsPerPoint;
  const double height = image.height_twips() / kTwipsPerPoint;
  if (image.columns == 0 || width <= 0 || height <= 0) return;
  if (left >= paper_width_ || top >= paper_height_ || left + width <= 0 || top + height <= 0) {
    return;
  }
  RowBits(image, rows_);
  PdfPageImage& out = page_.images.emplace_back();
  out.width = image.columns;
  out.height = image.dots;
  Deflate(rows_, out.rows);
  content_.Image(static_cast<int>(page_.images.size()), left, paper_height_ - top - height, width,
                 height);
}

void PdfSink::DrawPlaced(CellFont& f, double x0, double y, double cell) {
  FaceUse* grid = FaceOf(f);
  const double page_width = paper_width_;
  bool open = false;
  uint8_t open_face = 0;  // of the open line of glyphs
  for (std::size_t k = 0; k < placed_.size();) {
    const Placed& p = placed_[k];
    const double x = x0 + p.cell * cell;
    if (x >= page_width) break;
    if (p.route == CellRoute::kShaped) {
      std::size_t end = k + 1;
      while (end < placed_.size() && placed_[end].route == CellRoute::kShaped) ++end;
      if (open) content_.EndGlyphs();
      open = false;
      Shape(f, k, end, x0, y, cell);
      k = end;
      continue;
    }
    ++k;
    const bool drawn =
        (p.route == CellRoute::kGlyph || p.route == CellRoute::kBlank) && p.glyph != 0;
    if (!drawn) continue;
    FaceUse* use = p.face == 0 ? grid : FallbackOf(f, p);
    if (use == nullptr) continue;
    const bool bold = p.face == 0 ? f.emboldened() : f.fallback(p.face).embolden;
    if (open && p.face != open_face) {
      content_.EndGlyphs();
      open = false;
    }
    const PdfFace& face = *use->face;
    // One cell of the grid is one cell width of the face.
    const double cell_width = use->cell;
    const double sx = cell * 1000 / cell_width;
    const double width = p.cells * cell_width;
    // A blank of a font's own, such as the ideographic space, goes with
    // its text too: readers take a glyph that stands for a blank for a
    // break between words and drop it.
    const bool own_blank = p.route == CellRoute::kBlank && p.c != 0x20 && p.c != 0xA0;
    if (face.Character(p.glyph) == p.c && !own_blank) {
      const int font = Show(*use, p.glyph, {}, width);
      if (!open) content_.BeginGlyphs(font, sx, f.size_pt(), x0, y, bold);
      open = true;
      open_face = p.face;
      content_.Glyph(face.Code(p.glyph), WidthOf(*use, p.glyph), p.cell * cell_width);
      continue;
    }
    // The glyph stands for another character too, or is such a blank:
    // copied as this one.
    text_.clear();
    AppendUtf8(text_, p.c);
    const int font = Show(*use, p.glyph, text_, width);
    if (open) content_.EndGlyphs();
    open = false;
    content_.BeginActualText(text_);
    content_.BeginGlyphs(font, sx, f.size_pt(), x, y, bold);
    content_.Glyph(face.Code(p.glyph), WidthOf(*use, p.glyph), 0);
    content_.EndActualText();
  }
  if (open) content_.EndGlyphs();
}

void PdfSink::Shape(CellFont& f, std::size_t first, std::size_t end, double x0, double y,
                    double cell) {
  utf8_.clear();
  cell_of_byte_.clear();
  const uint32_t base = placed_[first].cell;
  for (std::size_t k = first; k < end; ++k) {
    if (placed_[k].route == CellRoute::kInvisible) continue;
    const std::size_t bytes = AppendUtf8(utf8_, placed_[k].c);
    cell_of_byte_.insert(cell_of_byte_.end(), bytes, placed_[k].cell - base);
  }
  cell_of_byte_.push_back(placed_[end - 1].cell + placed_[end - 1].cells - base);
  if (utf8_.empty()) return;
  if (!shaper_) shaper_ = std::make_unique<TextShaper>();
  shaper_->Shape(f, utf8_, cell_of_byte_, cell, items_);
  const double origin = x0 + base * cell;
  for (const ShapedItem& item : items_) {
    if (item.size_pt <= 0 || item.scale <= 0) continue;
    // One cell in thousandths of the item's size, squeezed as it is.
    FaceUse* use = FaceOf(item.file, item.index, cell * 1000 / (item.size_pt * item.scale));
    if (use == nullptr) continue;
    const PdfFace& face = *use->face;
    // Glyphs that spell the item's text in their order are copied as the
    // characters they stand for; others (ligatures, forms that depend on
    // their neighbours, right-to-left order) as the item's text.
    spelled_.clear();
    for (const ShapedGlyph& glyph : item.glyphs) {
      if (glyph.glyph < face.glyph_count()) AppendUtf8(spelled_, face.Character(glyph.glyph));
    }
    const std::string_view item_text =
        std::string_view(utf8_).substr(item.begin, item.end - item.begin);
    const bool actual = spelled_ != item_text;
    if (actual) content_.BeginActualText(item_text);
    const double sx = item.size_pt * item.scale;
    const double x = origin + item.x;
    double line_y = 0;
    bool open = false;
    for (std::size_t g = 0; g < item.glyphs.size(); ++g) {
      const ShapedGlyph& glyph = item.glyphs[g];
      if (glyph.glyph >= face.glyph_count()) continue;
      // The text of a glyph that starts its cluster is the cluster's.
      uint32_t next = item.end;
      for (const ShapedGlyph& other : item.glyphs) {
        if (other.cluster > glyph.cluster && other.cluster < next) next = other.cluster;
      }
      const bool starts = g == 0 || item.glyphs[g - 1].cluster != glyph.cluster;
      const std::string_view text =
          starts ? std::string_view(utf8_).substr(glyph.cluster, next - glyph.cluster)
                 : std::string_view();
      const int font = Show(*use, glyph.glyph, text, glyph.advance * 1000 / item.size_pt);
      if (!open || glyph.y != line_y) {
        line_y = glyph.y;
        content_.BeginGlyphs(font, sx, item.size_pt, x, y - glyph.y, item.embolden);
        open = true;
      }
      content_.Glyph(face.Code(glyph.glyph), WidthOf(*use, glyph.glyph),
                     glyph.x * 1000 / item.size_pt);
    }
    if (open) content_.EndGlyphs();
    if (actual) content_.EndActualText();
  }
}

}  // namespace

std::unique_ptr<OutputSink> MakePdfSink(const OutputOptions& options, std::string* error) {
  std::unique_ptr<PdfPageTarget> target =
      options.part ? OpenPdfPart(OneTarget(options), error) : OpenPdfWriter(options, error);
  if (!target) return nullptr;
  return std::make_unique<PdfSink>(options, std::move(target));
}

}  // namespace kxv::bdt
