#include "bdt/output/pdf_writer.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "bdt/include/kxv/code_points.h"
#include "bdt/output/output_file.h"
#include "bdt/output/pdf_face.h"
#include "bdt/output/pdf_metadata.h"
#include "bdt/output/pdf_syntax.h"

#ifndef KXV_VERSION
// Stands in when the build defines no version; it ends up in the Creator and Producer entries and
// goes into the XMP packet.
#define KXV_VERSION "0"
#endif

namespace kxv::bdt {

namespace {

// These numbers also stand as literals in the written text, such as "/Parent 2 0 R", "/Metadata 4
// 0 R" and "/Root 1 0 R/Info 3 0 R", so changing one here means changing those too.
constexpr uint32_t kCatalog = 1, kPageTree = 2, kInfo = 3, kMetadata = 4, kFirstFree = 5;
constexpr const char* kMaker = "kxv " KXV_VERSION;

// A face embedded once, whatever its advances per cell.
struct EmbeddedFont {
  std::string file;
  int32_t index = 0;
  uint32_t first_object = 0;            // of its six objects: those of its first font, then its own
  std::shared_ptr<const PdfFace> face;  // null when the file cannot be read now
  // One flag for each glyph of the face. It stays empty when the face is null, so Note then drops
  // every glyph.
  std::vector<bool> used;
  std::map<uint32_t, std::string> texts;  // of glyphs no character reaches
};

// One font of an embedded face: its dictionaries, the widths of its
// glyphs and its character map. The first font of a face has the face's
// first three objects, any other three of its own.
// A font shown by one-byte codes has a fourth object of its own, its
// encoding CMap: the seventh of a face's first font, else the fourth.
struct FontVariant {
  std::size_t font = 0;  // in Writer::fonts_
  uint32_t first_object = 0;
  bool one_byte = false;
  std::map<uint32_t, double> widths;  // of the glyphs it showed
};

// Six capital letters that differ between subsets of one face.
std::string SubsetTag(const std::vector<uint32_t>& glyphs) {
  // The hash depends only on the glyph ids and their order, so equal documents get equal tags. The
  // product wraps modulo 2^64, which is defined for unsigned numbers.
  uint64_t h = 14695981039346656037ull;
  for (const uint32_t g : glyphs) {
    h = (h ^ g) * 1099511628211ull;
  }
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag.push_back(static_cast<char>('A' + h % 26));
    h /= 26;
  }
  return tag;
}

class Writer final : public PdfPageTarget {
 public:
  Writer(const OutputOptions& options, std::vector<PdfOutlineEntry> outline)
      : options_(options), outline_(std::move(outline)) {}

  bool Open(std::string* error) {
    if (!file_.Open(OneTarget(options_))) {
      *error = file_.error();
      return false;
    }
    // The comment line holds four bytes above 127, which mark the file as binary for tools that
    // would otherwise treat it as text. Together both lines take 15 bytes, so the first object
    // starts at offset 15.
    Put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    // Fills slots 0 to 4, so that the first call of Reserve answers 5.
    offsets_.assign(kFirstFree, 0);
    return true;
  }

  void AddPage(const PdfPage& page) override {
    std::string resources;
    for (std::size_t k = 0; k < page.fonts.size(); ++k) {
      FontVariant& variant = VariantOf(page.fonts[k]);
      resources.append("/F");
      AppendInt(resources, static_cast<int64_t>(k + 1));
      resources.push_back(' ');
      AppendRef(resources, variant.first_object);
      Note(fonts_[variant.font], variant, page.fonts[k].glyphs);
    }
    std::string images;
    for (std::size_t k = 0; k < page.images.size(); ++k) {
      const PdfPageImage& image = page.images[k];
      const uint32_t n = Reserve(1);
      images.append("/Im");
      AppendInt(images, static_cast<int64_t>(k + 1));
      images.push_back(' ');
      AppendRef(images, n);
      std::string extra = "/Type/XObject/Subtype/Image/Width ";
      AppendInt(extra, image.width);
      extra.append("/Height ");
      AppendInt(extra, image.height);
      extra.append("/ImageMask true/BitsPerComponent 1/Decode[1 0]");
      std::string head;
      StreamHead(head, n, image.rows.size(), extra);
      Put(head);
      Put(image.rows);
      Put("\nendstream\nendobj\n");
    }
    const uint32_t content = Reserve(1);
    const uint32_t object = Reserve(1);
    std::string head;
    StreamHead(head, content, page.content.size(), "");
    Put(head);
    Put(page.content);
    Put("\nendstream\nendobj\n");
    std::string dict;
    Begin(dict, object);
    dict.append("<</Type/Page/Parent 2 0 R/MediaBox[0 0 ");
    AppendNumber(dict, options_.page_width_pt);
    dict.push_back(' ');
    AppendNumber(dict, options_.page_height_pt);
    dict.append("]/Resources<</Font<<");
    dict.append(resources);
    dict.append(">>");
    // Only a page with images names them, so that others read as ever.
    if (!images.empty()) {
      dict.append("/XObject<<");
      dict.append(images);
      dict.append(">>");
    }
    dict.append(">>/Contents ");
    AppendRef(dict, content);
    dict.append(">>\nendobj\n");
    Put(dict);
    pages_.push_back(object);
    Label(page);
  }

  bool Finish(std::string* error) override {
    if (pages_.empty()) {
      std::string empty;
      Deflate("", empty);
      PdfPage blank;
      blank.content = std::move(empty);
      AddPage(blank);
    }
    for (EmbeddedFont& font : fonts_) WriteProgram(font);
    for (const FontVariant& variant : variants_) WriteFont(variant);
    std::string s;
    Begin(s, kPageTree);
    s.append("<</Type/Pages/Count ");
    AppendInt(s, static_cast<int64_t>(pages_.size()));
    s.append("/Kids[");
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      if (i > 0) s.push_back(' ');
      AppendRef(s, pages_[i]);
    }
    s.append("]>>\nendobj\n");
    Put(s);
    const uint32_t outline = WriteOutline();
    s.clear();
    Begin(s, kCatalog);
    s.append("<</Type/Catalog/Pages 2 0 R/Metadata 4 0 R");
    if (outline != 0) {
      s.append("/Outlines ");
      AppendRef(s, outline);
      s.append("/PageMode/UseOutlines");
    }
    // Labels that are the pages' places are every reader's own.
    if (labels_ > 1 || !plain_) {
      s.append("/PageLabels<</Nums[");
      s.append(label_nums_);
      s.append("]>>");
    }
    s.append(">>\nendobj\n");
    Put(s);
    WriteInfo();
    WriteTrailer();
    if (!file_.Close()) {
      *error = file_.error();
      return false;
    }
    return true;
  }

 private:
  // Every byte of the file has to pass through here; one written around it would shift all later
  // offsets.
  void Put(std::string_view bytes) {
    file_.Write(bytes.data(), bytes.size());
    position_ += bytes.size();
  }

  // A reserved number must be started with Begin before the trailer is written, because
  // WriteTrailer lists every number above 0 as an object in use.
  uint32_t Reserve(uint32_t count) {
    const auto first = static_cast<uint32_t>(offsets_.size());
    offsets_.resize(offsets_.size() + count, 0);
    return first;
  }

  // Starts object `n` at the current position (the bytes of `out` are
  // written next).
  void Begin(std::string& out, uint32_t n) {
    offsets_[n] = position_ + out.size();
    AppendInt(out, n);
    out.append(" 0 obj\n");
  }

  static void AppendRef(std::string& out, uint32_t n) {
    AppendInt(out, n);
    out.append(" 0 R");
  }

  // Object `n` as a compressed stream of `length` bytes, up to "stream".
  void StreamHead(std::string& out, uint32_t n, std::size_t length, std::string_view extra) {
    Begin(out, n);
    out.append("<</Length ");
    // Counts the compressed bytes only, without the line break before "endstream".
    AppendInt(out, static_cast<int64_t>(length));
    out.append("/Filter/FlateDecode");
    out.append(extra);
    out.append(">>stream\n");
  }

  void Stream(uint32_t n, std::string_view raw, std::string_view extra = "") {
    std::string packed;
    Deflate(raw, packed);
    PackedStream(n, packed, extra);
  }

  // Stream, of bytes Deflate has already compressed.
  void PackedStream(uint32_t n, std::string_view packed, std::string_view extra = "") {
    std::string head;
    StreamHead(head, n, packed.size(), extra);
    Put(head);
    Put(packed);
    Put("\nendstream\nendobj\n");
  }

  void Object(uint32_t n, std::string_view body) {
    std::string s;
    Begin(s, n);
    s.append(body);
    s.append("\nendobj\n");
    Put(s);
  }

  // Notes the label of the page just added: a range of pages numbered
  // on from the one before goes on in one entry, each continuation sheet
  // has its own.
  void Label(const PdfPage& page) {
    const auto index = static_cast<uint32_t>(pages_.size() - 1);
    if (page.sheet == 0) ++printer_pages_;
    const uint32_t number = page.number != 0 ? page.number : printer_pages_;
    const bool sole = page.sheets <= 1;
    if (sole && counting_ && number == next_number_) {
      ++next_number_;
      return;
    }
    if (!label_nums_.empty()) label_nums_.push_back(' ');
    AppendInt(label_nums_, index);
    if (sole) {
      label_nums_.append("<</S/D/St ");
      AppendInt(label_nums_, number);
      label_nums_.append(">>");
      plain_ = plain_ && index == 0 && number == 1;
    } else {
      std::string text;
      AppendInt(text, number);
      text.append(" (");
      AppendInt(text, page.sheet + 1);
      text.push_back('/');
      AppendInt(text, page.sheets);
      text.push_back(')');
      label_nums_.append("<</P");
      AppendLiteral(label_nums_, text);
      label_nums_.append(">>");
      plain_ = false;
    }
    counting_ = sole;
    next_number_ = number + 1;
    ++labels_;
  }

  FontVariant& VariantOf(const PdfPageFont& use) {
    std::string key = use.file;
    key.push_back('\n');
    AppendInt(key, use.index);
    std::string variant_key = key;
    variant_key.push_back('\n');
    AppendNumber(variant_key, use.cell);
    if (use.one_byte) variant_key.append("\nbytes");
    const auto found = variant_index_.find(variant_key);
    if (found != variant_index_.end()) return variants_[found->second];
    variant_index_.emplace(variant_key, variants_.size());
    FontVariant& variant = variants_.emplace_back();
    variant.one_byte = use.one_byte;
    const uint32_t own = use.one_byte ? 1 : 0;
    const auto known = font_index_.find(key);
    if (known != font_index_.end()) {
      variant.font = known->second;
      variant.first_object = Reserve(3 + own);
      return variant;
    }
    variant.font = fonts_.size();
    font_index_.emplace(key, fonts_.size());
    EmbeddedFont& font = fonts_.emplace_back();
    font.file = use.file;
    font.index = use.index;
    font.face = PdfFace::Shared(use.file, use.index);
    font.first_object = Reserve(6 + own);
    variant.first_object = font.first_object;
    if (font.face) font.used.assign(font.face->glyph_count(), false);
    return variant;
  }

  static void Note(EmbeddedFont& font, FontVariant& variant,
                   const std::vector<PdfGlyphUse>& glyphs) {
    for (const PdfGlyphUse& g : glyphs) {
      if (g.glyph >= font.used.size()) continue;
      font.used[g.glyph] = true;
      variant.widths.emplace(g.glyph, g.width);
      if (!g.text.empty()) font.texts.emplace(g.glyph, g.text);
    }
  }

  // The glyphs of `font` its pages showed, the missing glyph first, and
  // the subset's name and program.
  struct Program {
    std::vector<uint32_t> glyphs;
    std::string name;
  };
  void WriteProgram(EmbeddedFont& font);
  void WriteFont(const FontVariant& variant);
  uint32_t WriteOutline();
  void WriteInfo();
  void WriteTrailer();

  OutputOptions options_;
  std::vector<PdfOutlineEntry> outline_;
  OutputFile file_;
  uint64_t position_ = 0;
  std::vector<uint64_t> offsets_;  // by object number; 0 is the free head
  std::vector<uint32_t> pages_;
  // The page labels' number tree, its entries so far; whether those are
  // one range numbered from 1 on the first page.
  std::string label_nums_;
  uint32_t labels_ = 0;
  bool plain_ = true;
  bool counting_ = false;  // the last entry numbers the pages after it
  uint32_t next_number_ = 0;
  uint32_t printer_pages_ = 0;       // first sheets so far
  std::vector<EmbeddedFont> fonts_;  // in the order the pages first used them
  std::map<std::string, std::size_t> font_index_;
  std::vector<FontVariant> variants_;  // likewise
  std::map<std::string, std::size_t> variant_index_;
  std::vector<Program> programs_;  // of fonts_, once written
};

void Writer::WriteProgram(EmbeddedFont& font) {
  const uint32_t n = font.first_object;
  const PdfFace* face = font.face.get();
  Program& p = programs_.emplace_back();
  p.glyphs.push_back(0);
  for (uint32_t g = 1; g < font.used.size(); ++g) {
    if (font.used[g]) p.glyphs.push_back(g);
  }
  p.name = SubsetTag(p.glyphs) + "+" + (face != nullptr ? face->postscript_name() : "Font");
  std::vector<uint32_t> new_ids;
  const bool cff = face != nullptr && face->cff();
  std::string packed;
  const std::string program =
      face != nullptr ? face->Subset(p.glyphs, &new_ids, &packed) : std::string();

  const PdfFace::Metrics m = face != nullptr ? face->metrics() : PdfFace::Metrics{};
  std::string s = "<</Type/FontDescriptor/FontName/" + p.name + "/Flags 4/FontBBox[";
  for (const int v : {m.x_min, m.y_min, m.x_max, m.y_max}) {
    AppendInt(s, v);
    s.push_back(' ');
  }
  s.back() = ']';
  s.append("/ItalicAngle 0/Ascent ");
  AppendInt(s, m.ascent);
  s.append("/Descent ");
  AppendInt(s, m.descent);
  s.append("/CapHeight ");
  AppendInt(s, m.cap_height);
  s.append("/StemV 80");
  if (!program.empty()) {
    s.append(cff ? "/FontFile3 " : "/FontFile2 ");
    AppendInt(s, n + 3);
    s.append(" 0 R");
  }
  s.append(">>");
  Object(n + 2, s);

  if (program.empty()) {
    Object(n + 3, "null");
  } else if (cff) {
    PackedStream(n + 3, packed, face->cid_keyed() ? "/Subtype/CIDFontType0C" : "/Subtype/OpenType");
  } else {
    std::string extra = "/Length1 ";
    AppendInt(extra, static_cast<int64_t>(program.size()));
    PackedStream(n + 3, packed, extra);
  }

  if (cff) {
    Object(n + 5, "null");
    return;
  }
  // Codes are glyph ids here.
  std::string map;
  const uint32_t top = p.glyphs.back();
  map.assign(2 * (static_cast<std::size_t>(top) + 1), '\0');
  for (std::size_t i = 0; i < p.glyphs.size(); ++i) {
    const uint32_t g = p.glyphs[i];
    const uint32_t to = i < new_ids.size() ? new_ids[i] : g;
    map[2 * g] = static_cast<char>(to >> 8);
    map[2 * g + 1] = static_cast<char>(to & 0xFF);
  }
  Stream(n + 5, map);
}

void Writer::WriteFont(const FontVariant& variant) {
  const EmbeddedFont& font = fonts_[variant.font];
  const Program& program = programs_[variant.font];
  const uint32_t n = variant.first_object;
  const bool first = n == font.first_object;
  const PdfFace* face = font.face.get();
  const bool cff = face != nullptr && face->cff();

  // The CIDs this font shows, in order, with their glyphs and widths;
  // the missing glyph always, at the face's width unless shown.
  struct Shown {
    uint16_t cid;
    uint32_t glyph;
    double width;
    bool operator<(const Shown& o) const { return cid < o.cid; }
  };
  std::vector<Shown> cids;
  const auto missing = variant.widths.find(0);
  cids.push_back({face != nullptr ? face->Code(0) : uint16_t{0}, 0,
                  missing != variant.widths.end() ? missing->second
                  : face != nullptr               ? face->Width(0)
                                                  : 0});
  for (const auto& [glyph, width] : variant.widths) {
    if (glyph == 0) continue;
    cids.push_back(
        {face != nullptr ? face->Code(glyph) : static_cast<uint16_t>(glyph), glyph, width});
  }
  std::sort(cids.begin(), cids.end());

  const uint32_t cid_font = n + 1;
  const uint32_t to_unicode = first ? n + 4 : n + 2;
  const uint32_t encoding = first ? n + 6 : n + 3;
  std::string s = "<</Type/Font/Subtype/Type0/BaseFont/" + program.name + "/Encoding";
  if (variant.one_byte) {
    s.push_back(' ');
    AppendRef(s, encoding);
  } else {
    s.append("/Identity-H");
  }
  s.append("/DescendantFonts[");
  AppendInt(s, cid_font);
  s.append(" 0 R]/ToUnicode ");
  AppendInt(s, to_unicode);
  s.append(" 0 R>>");
  Object(n, s);

  s = cff ? "<</Type/Font/Subtype/CIDFontType0" : "<</Type/Font/Subtype/CIDFontType2";
  s.append("/BaseFont/" + program.name +
           "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
           "/FontDescriptor ");
  AppendInt(s, font.first_object + 2);
  s.append(" 0 R/W[");
  for (std::size_t i = 0; i < cids.size();) {
    std::size_t j = i + 1;
    while (j < cids.size() && cids[j].cid == cids[j - 1].cid + 1) ++j;
    AppendInt(s, cids[i].cid);
    s.push_back('[');
    for (std::size_t k = i; k < j; ++k) {
      if (k > i) s.push_back(' ');
      AppendNumber(s, cids[k].width);
    }
    s.push_back(']');
    i = j;
  }
  s.push_back(']');
  if (!cff) {
    s.append("/CIDToGIDMap ");
    AppendInt(s, font.first_object + 5);
    s.append(" 0 R");
  }
  s.append(">>");
  Object(cid_font, s);

  // Each code with the text of its glyph; a one-byte code is the
  // character its glyph stands for.
  std::vector<std::pair<uint16_t, std::string>> entries;
  std::vector<std::pair<uint8_t, uint16_t>> bytes;
  for (const Shown& c : cids) {
    const char32_t character = face != nullptr ? face->Character(c.glyph) : 0;
    std::string text;
    if (character != 0) {
      AppendUtf8(text, character);
    } else if (const auto t = font.texts.find(c.glyph); t != font.texts.end()) {
      text = t->second;
    }
    if (!variant.one_byte) {
      if (!text.empty()) entries.emplace_back(c.cid, std::move(text));
    } else if (c.glyph != 0 && character != 0 && character < 0x100) {
      entries.emplace_back(static_cast<uint16_t>(character), std::move(text));
      bytes.emplace_back(static_cast<uint8_t>(character), c.cid);
    }
  }
  if (!variant.one_byte) {
    Stream(to_unicode, ToUnicodeCMap(entries));
    return;
  }
  std::sort(entries.begin(), entries.end());
  std::sort(bytes.begin(), bytes.end());
  Stream(to_unicode, ToUnicodeCMap(entries, 1));
  const std::string name = program.name + "-Bytes";
  Stream(encoding, OneByteCMap(name, bytes),
         "/Type/CMap/CMapName/" + name +
             "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>");
}

// The outline's root and its entries, one level, after every other object
// so that a document without one numbers its objects as ever. Answers the
// root's number, or 0 when there is no entry.
uint32_t Writer::WriteOutline() {
  std::vector<const PdfOutlineEntry*> entries;
  for (const PdfOutlineEntry& e : outline_) {
    // Pages count from 0, so with three pages an entry for page 3 is left out. Filtering first
    // keeps the count and the links below consistent.
    if (e.page < pages_.size()) entries.push_back(&e);
  }
  if (entries.empty()) return 0;
  const auto count = static_cast<uint32_t>(entries.size());
  const uint32_t root = Reserve(1 + count);
  std::string s = "<</Type/Outlines/First ";
  AppendRef(s, root + 1);
  s.append("/Last ");
  AppendRef(s, root + count);
  s.append("/Count ");
  AppendInt(s, count);
  s.append(">>");
  Object(root, s);
  // Entry k is object root + 1 + k. With root 40 and three entries, the middle one is 42, its Prev
  // 41 and its Next 43.
  for (uint32_t k = 0; k < count; ++k) {
    s = "<</Title";
    AppendTextString(s, entries[k]->title);
    s.append("/Parent ");
    AppendRef(s, root);
    if (k > 0) {
      s.append("/Prev ");
      AppendRef(s, root + k);
    }
    if (k + 1 < count) {
      s.append("/Next ");
      AppendRef(s, root + k + 2);
    }
    // The page's top left corner, at the zoom the reader has.
    s.append("/Dest[");
    AppendRef(s, pages_[entries[k]->page]);
    s.append("/XYZ 0 ");
    AppendNumber(s, options_.page_height_pt);
    s.append(" null]>>");
    Object(root + 1 + k, s);
  }
  return root;
}

void Writer::WriteInfo() {
  // Asked once, so that the dates here and in the XMP packet agree.
  const std::time_t when = DocumentTime();
  const std::string date = PdfDate(when);
  std::string s = "<<";
  if (!options_.title.empty()) {
    s.append("/Title");
    AppendTextString(s, options_.title);
  }
  s.append("/Creator");
  AppendLiteral(s, kMaker);
  s.append("/Producer");
  AppendLiteral(s, kMaker);
  s.append("/CreationDate");
  AppendLiteral(s, date);
  s.append("/ModDate");
  AppendLiteral(s, date);
  s.append(">>");
  Object(kInfo, s);

  const std::string xmp = XmpPacket(options_.title, kMaker, IsoDate(when));
  std::string head;
  Begin(head, kMetadata);
  // Left without a filter, so that tools can find the metadata by scanning the file; Length is
  // therefore the plain size.
  head.append("<</Type/Metadata/Subtype/XML/Length ");
  AppendInt(head, static_cast<int64_t>(xmp.size()));
  head.append(">>stream\n");
  Put(head);
  Put(xmp);
  Put("\nendstream\nendobj\n");
}

void Writer::WriteTrailer() {
  // Taken before anything of the table is written, since startxref must give the offset of the
  // word "xref".
  const uint64_t start = position_;
  std::string s = "xref\n0 ";
  AppendInt(s, static_cast<int64_t>(offsets_.size()));
  s.append("\n0000000000 65535 f \n");
  char entry[24];
  for (std::size_t i = 1; i < offsets_.size(); ++i) {
    // Readers find entries by their position, so each must take exactly 20 bytes: ten digits, five
    // digits, the letter, the spaces and the line break.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offsets_[i]));
    s.append(entry, 20);
    // Passes the table on in pieces of about 64 KB, so a document with many objects does not hold
    // all of it in memory.
    if (s.size() > (1 << 16)) {
      Put(s);
      s.clear();
    }
  }
  s.append("trailer\n<</Size ");
  AppendInt(s, static_cast<int64_t>(offsets_.size()));
  s.append("/Root 1 0 R/Info 3 0 R>>\nstartxref\n");
  AppendInt(s, static_cast<int64_t>(start));
  s.append("\n%%EOF\n");
  Put(s);
}

}  // namespace

std::unique_ptr<PdfPageTarget> OpenPdfWriter(const OutputOptions& options, std::string* error,
                                             std::vector<PdfOutlineEntry> outline) {
  auto writer = std::make_unique<Writer>(options, std::move(outline));
  // On failure the writer is dropped here and the caller gets null, with the reason in error.
  if (!writer->Open(error)) return nullptr;
  return writer;
}

}  // namespace kxv::bdt
