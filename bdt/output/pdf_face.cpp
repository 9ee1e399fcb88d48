/*
 * Reads a font face with HarfBuzz into what a PDF font needs: widths and metrics in thousandths of
 * the em, the character each glyph stands for, and the CIDs of a CFF keyed by CID. Open does all
 * the reading, so a face is complete once it is handed out. Subset then cuts the font program down
 * to the glyphs used and tells their new ids. Shared keeps opened faces and each face keeps its
 * recent subsets, both under a mutex that is not held during the slow work, so two threads may do
 * the same work twice.
 */
#include "bdt/output/pdf_face.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "bdt/output/pdf_syntax.h"

namespace kxv::bdt {

namespace {

// Font tables are big endian: the bytes 0x12 0x34 read as 0x1234. The caller checks that two bytes
// are there.
uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }

// Radicals and compatibility ideographs share their glyph with a unified
// ideograph; the text of the glyph is that ideograph. The typographic
// spaces share theirs with the ideographic space in faces for East Asian
// text; the text of that glyph is the ideographic space.
bool Secondary(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x2F800 && c <= 0x2FA1F) || (c >= 0x2000 && c <= 0x200A);
}

// A bounded reader of a CFF table.
struct Cff {
  const uint8_t* data;
  std::size_t size;

  // `at` is compared first so that `size - at` cannot wrap below zero; adding `at + n` instead
  // could overflow.
  bool Has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
  // Most significant byte first, and unchecked: Index makes sure with Has that the offsets lie in
  // the table before it calls this.
  uint32_t Offset(std::size_t at, unsigned off_size) const {
    uint32_t v = 0;
    for (unsigned i = 0; i < off_size; ++i) v = v << 8 | data[at + i];
    return v;
  }
  // The INDEX at `at`: where its first item starts and where it ends; false
  // when it does not fit.
  bool Index(std::size_t at, std::size_t* first, std::size_t* first_end, std::size_t* end,
             uint32_t* count) const {
    if (!Has(at, 2)) return false;
    *count = Be16(data + at);
    // An empty INDEX is its two count bytes alone, with no offset size or offsets after them.
    if (*count == 0) {
      *first = *first_end = *end = at + 2;
      return true;
    }
    if (!Has(at, 3)) return false;
    const unsigned off_size = data[at + 2];
    if (off_size < 1 || off_size > 4 || !Has(at + 3, (*count + 1) * off_size)) return false;
    // Offsets count from the byte before the items, so that the first item has offset 1. For an
    // INDEX at 4 with one item and one-byte offsets, `base` is 4 + 3 + 2 - 1 = 8 and the item
    // starts at 9.
    const std::size_t base = at + 3 + (*count + 1) * off_size - 1;
    *first = base + Offset(at + 3, off_size);
    *first_end = base + Offset(at + 3 + off_size, off_size);
    *end = base + Offset(at + 3 + *count * off_size, off_size);
    // Callers read between these positions without further checks on the INDEX, so they must be in
    // order and within the table.
    return *first <= *first_end && *first_end <= *end && *end <= size;
  }
};

// For a CFF keyed by CID, the CID of every glyph, from its charset;
// empty for other CFFs and for any table that does not read right.
std::vector<uint16_t> CffCids(const uint8_t* data, std::size_t size, uint32_t glyphs) {
  const Cff cff{data, size};
  if (!cff.Has(0, 4)) return {};
  std::size_t first = 0, first_end = 0, end = 0;
  uint32_t count = 0;
  // Byte 2 of the header is its size, where the first INDEX starts; each INDEX then starts where
  // the one before it ends.
  if (!cff.Index(data[2], &first, &first_end, &end, &count)) return {};            // names
  if (!cff.Index(end, &first, &first_end, &end, &count) || count == 0) return {};  // top dicts
  bool cid_keyed = false;
  long charset = -1;
  long operands[48];
  int n = 0;
  // A DICT puts operands before their operator, so numbers are collected until an operator byte
  // (21 or less) uses them. Only two operators matter here: 12 30, which marks a font keyed by
  // CID, and 15, whose operand is the charset's offset.
  for (std::size_t p = first; p < first_end;) {
    const uint8_t b = data[p++];
    if (b <= 21) {
      if (b == 12) {
        if (p >= first_end) return {};
        if (data[p++] == 30) cid_keyed = true;
      } else if (b == 15 && n > 0) {
        charset = operands[n - 1];
      }
      n = 0;
      continue;
    }
    long v = 0;
    if (b >= 32 && b <= 246) {
      v = b - 139;
    } else if (b >= 247 && b <= 254) {
      if (p >= first_end) return {};
      // Two-byte numbers carry on where the one-byte ones stop at 107 and -107: 247 0 is 108, and
      // 251 0 is -108.
      v = b <= 250 ? (b - 247) * 256 + data[p] + 108 : -(b - 251) * 256 - data[p] - 108;
      ++p;
    } else if (b == 28) {
      if (p + 2 > first_end) return {};
      v = static_cast<int16_t>(Be16(data + p));
      p += 2;
    } else if (b == 29) {
      if (p + 4 > first_end) return {};
      v = static_cast<int32_t>(Be16(data + p) << 16 | Be16(data + p + 2));
      p += 4;
    } else if (b == 30) {
      while (p < first_end && (data[p] & 0x0F) != 0x0F && (data[p] & 0xF0) != 0xF0) ++p;
      // Steps over the byte whose half F ends the real number. Its value is not needed, so it
      // counts as an operand of 0. If the data ran out first, `p` passes `first_end` and the outer
      // loop ends.
      ++p;
    } else {
      return {};
    }
    // Operands past the 48th are dropped, but their bytes have been consumed, so the reading stays
    // in step.
    if (n < 48) operands[n++] = v;
  }
  // Charsets 0 to 2 are predefined ones rather than offsets, and -1 means that none was given.
  if (!cid_keyed || charset <= 2) return {};
  std::vector<uint16_t> cids(glyphs, 0);
  auto at = static_cast<std::size_t>(charset);
  if (!cff.Has(at, 1)) return {};
  const uint8_t format = data[at++];
  // The charset leaves out glyph 0, whose CID stays 0, so the listing starts with glyph 1.
  for (uint32_t g = 1; g < glyphs;) {
    if (format == 0) {
      if (!cff.Has(at, 2)) return {};
      cids[g++] = static_cast<uint16_t>(Be16(data + at));
      at += 2;
    } else if (format == 1 || format == 2) {
      const std::size_t range = format == 1 ? 3 : 4;
      if (!cff.Has(at, range)) return {};
      const uint32_t cid = Be16(data + at);
      // The number of glyphs after the range's first: CID 10 with 2 left gives 10, 11 and 12 to
      // three glyphs in a row.
      const uint32_t left = format == 1 ? data[at + 2] : Be16(data + at + 2);
      at += range;
      // A last range may reach past the face's glyphs; `g < glyphs` keeps the writes inside
      // `cids`.
      for (uint32_t k = 0; k <= left && g < glyphs; ++k) {
        cids[g++] = static_cast<uint16_t>(cid + k);
      }
    } else {
      return {};
    }
  }
  return cids;
}

// Font units to thousandths of the em, to the nearest: 1024 units at 2048 to the em are 500.
// `upem` must not be 0, which Open sees to.
int Scaled(int64_t units, unsigned upem) {
  return static_cast<int>(std::lround(static_cast<double>(units) * 1000 / upem));
}

// The name as a PDF name may hold it: printable ASCII but delimiters.
std::string NameSafe(const std::string& s) {
  // Characters that do not fit are left out, not replaced: "My Font(1)" becomes "MyFont1". The
  // result may be empty.
  std::string out;
  for (const char c : s) {
    if (c > ' ' && c < 0x7F && std::string_view("()<>[]{}/%#").find(c) == std::string::npos) {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Answers null when the file cannot be read or the face has no glyphs.
std::unique_ptr<PdfFace> PdfFace::Open(const std::string& file, int index) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
  if (blob == nullptr) return nullptr;
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(index));
  // The face holds its own reference to the blob, so this one can go at once.
  hb_blob_destroy(blob);
  // HarfBuzz answers an empty face rather than null for data it cannot use, so the glyph count is
  // what tells a failure.
  if (hb_face_get_glyph_count(face) == 0) {
    hb_face_destroy(face);
    return nullptr;
  }
  std::unique_ptr<PdfFace> f(new PdfFace);
  f->face_ = face;
  // A new HarfBuzz font has the em as its scale, so the positions it answers are in font units and
  // still go through Scaled.
  f->font_ = hb_font_create(face);
  f->glyph_count_ = hb_face_get_glyph_count(face);
  f->upem_ = std::max(hb_face_get_upem(face), 1u);

  hb_blob_t* cff = hb_face_reference_table(face, HB_TAG('C', 'F', 'F', ' '));
  unsigned cff_size = 0;
  const char* cff_data = hb_blob_get_data(cff, &cff_size);
  // A face without the table gives an empty blob, so the size tells CFF outlines from others.
  f->cff_ = cff_size > 0;
  if (f->cff_) {
    f->cids_ = CffCids(reinterpret_cast<const uint8_t*>(cff_data), cff_size, f->glyph_count_);
  }
  hb_blob_destroy(cff);

  hb_codepoint_t zero = 0;
  // The digit zero sets the width of a cell. Without a usable one the member keeps its initial
  // value, and the cell is never narrower than 1.
  if (hb_font_get_nominal_glyph(f->font_, '0', &zero)) {
    const hb_position_t advance = hb_font_get_glyph_h_advance(f->font_, zero);
    if (advance > 0) f->cell_width_ = Scaled(advance, f->upem_);
  }
  f->cell_width_ = std::max(f->cell_width_, 1);

  hb_blob_t* head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
  unsigned head_size = 0;
  const auto* h = reinterpret_cast<const uint8_t*>(hb_blob_get_data(head, &head_size));
  // The bounding box is four signed 16-bit numbers from byte 36 to byte 43, hence the 44; a
  // shorter table leaves these metrics as they were.
  if (head_size >= 44) {
    auto s16 = [&](int at) { return static_cast<int16_t>(Be16(h + at)); };
    f->metrics_.x_min = Scaled(s16(36), f->upem_);
    f->metrics_.y_min = Scaled(s16(38), f->upem_);
    f->metrics_.x_max = Scaled(s16(40), f->upem_);
    f->metrics_.y_max = Scaled(s16(42), f->upem_);
  }
  hb_blob_destroy(head);
  hb_position_t v = 0;
  if (hb_ot_metrics_get_position(f->font_, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v)) {
    f->metrics_.ascent = Scaled(v, f->upem_);
  }
  if (hb_ot_metrics_get_position(f->font_, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v)) {
    f->metrics_.descent = Scaled(v, f->upem_);
  }
  if (hb_ot_metrics_get_position(f->font_, HB_OT_METRICS_TAG_CAP_HEIGHT, &v) && v > 0) {
    f->metrics_.cap_height = Scaled(v, f->upem_);
  }

  char name[128];
  unsigned length = sizeof name;
  if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name) >
      0) {
    f->postscript_name_ = NameSafe(name);
  }
  if (f->postscript_name_.empty()) f->postscript_name_ = "Font";
  // These two come last because they use the font, the glyph count and the em set above.
  f->ReadCharacters();
  f->ReadWidths();
  return f;
}

PdfFace::~PdfFace() {
  hb_font_destroy(font_);
  hb_face_destroy(face_);
}

// Maps each glyph back to one character, 0 where none leads to it. Code points come in ascending
// order and the first one stays, unless it is secondary and a later one is not: U+2F00 gives way
// to U+4E00 where they share a glyph, while U+F900 never replaces an ideograph already there.
void PdfFace::ReadCharacters() {
  character_.assign(glyph_count_, 0);
  hb_set_t* unicodes = hb_set_create();
  hb_face_collect_unicodes(face_, unicodes);
  for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(unicodes, &c);) {
    hb_codepoint_t g = 0;
    if (!hb_font_get_nominal_glyph(font_, c, &g) || g == 0 || g >= glyph_count_) continue;
    const char32_t had = character_[g];
    if (had == 0 || (Secondary(had) && !Secondary(c))) {
      character_[g] = c;
    }
  }
  hb_set_destroy(unicodes);
}

void PdfFace::ReadWidths() {
  widths_.resize(glyph_count_);
  for (uint32_t g = 0; g < glyph_count_; ++g) {
    widths_[g] = Scaled(hb_font_get_glyph_h_advance(font_, g), upem_);
  }
}

// One face for each file and index, for as long as the file stays the same by device, inode, size
// and modification time. A changed file is opened anew and replaces the entry; holders of the old
// face keep it alive through their pointers.
std::shared_ptr<const PdfFace> PdfFace::Shared(const std::string& file, int index) {
  struct Known {
    struct stat st {};
    std::shared_ptr<const PdfFace> face;
  };
  static std::mutex lock;
  static std::map<std::pair<std::string, int>, Known> known;
  struct stat st {};
  // The state is taken before the file is opened. If the file is replaced in between, the entry
  // keeps the older state, and the next call sees the difference and opens it again.
  if (::stat(file.c_str(), &st) != 0) return nullptr;
  const auto same = [&st](const struct stat& was) {
    return was.st_dev == st.st_dev && was.st_ino == st.st_ino && was.st_size == st.st_size &&
           was.st_mtim.tv_sec == st.st_mtim.tv_sec && was.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
  };
  std::pair<std::string, int> key{file, index};
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (const auto it = known.find(key); it != known.end() && same(it->second.st)) {
      return it->second.face;
    }
  }
  std::shared_ptr<const PdfFace> face = Open(file, index);
  // A face that cannot be read now may be readable later: only faces are kept.
  if (!face) return nullptr;
  const std::lock_guard<std::mutex> hold(lock);
  Known& entry = known[std::move(key)];
  entry.st = st;
  entry.face = face;
  return face;
}

std::string PdfFace::Subset(const std::vector<uint32_t>& glyphs,
                            std::vector<uint32_t>* new_ids) const {
  return Subset(glyphs, new_ids, nullptr);
}

// `new_ids` gets one id for each entry of `glyphs`, in the same order, and `packed` the deflated
// program; either may be null. The kept sets are found by the exact list, so the same glyphs in
// another order are a set of their own.
std::string PdfFace::Subset(const std::vector<uint32_t>& glyphs, std::vector<uint32_t>* new_ids,
                            std::string* packed) const {
  // Enough for the faces of a few documents' sets of characters; past it
  // the kept ones go and the next sets fill it again.
  constexpr std::size_t kKeptBytes = std::size_t{8} << 20;
  constexpr std::size_t kKeptSets = 32;
  {
    const std::lock_guard<std::mutex> hold(subsets_lock_);
    if (const auto it = subsets_.find(glyphs); it != subsets_.end()) {
      if (new_ids != nullptr) *new_ids = it->second.new_ids;
      if (packed != nullptr) *packed = it->second.packed;
      return it->second.program;
    }
  }
  std::vector<uint32_t> ids;
  std::string program = MakeSubset(glyphs, &ids);
  if (new_ids != nullptr) *new_ids = ids;
  std::string deflated;
  if (!program.empty()) Deflate(program, deflated);
  if (packed != nullptr) *packed = deflated;
  const std::size_t bytes = program.size() + deflated.size();
  // A failed cut is not kept, so a later call tries again. Nor is one above 2 MiB, a quarter of
  // the limit, which would crowd out the others.
  if (program.empty() || bytes > kKeptBytes / 4) return program;
  const std::lock_guard<std::mutex> hold(subsets_lock_);
  if (subsets_.size() >= kKeptSets || subset_bytes_ + bytes > kKeptBytes) {
    subsets_.clear();
    subset_bytes_ = 0;
  }
  // Another thread may have stored the same set since the lookup; then nothing is inserted, and
  // its bytes must not be counted twice.
  if (subsets_.emplace(glyphs, Cut{program, std::move(ids), std::move(deflated)}).second) {
    subset_bytes_ += bytes;
  }
  return program;
}

// Answers an empty string when HarfBuzz cannot make the subset.
std::string PdfFace::MakeSubset(const std::vector<uint32_t>& glyphs,
                                std::vector<uint32_t>* new_ids) const {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) return {};
  hb_set_t* keep = hb_subset_input_glyph_set(input);
  for (const uint32_t g : glyphs) hb_set_add(keep, g);
  // Readers take the CID of a CFF glyph in an OpenType program for its
  // glyph id, so a subset of one not keyed by CID keeps the ids; one keyed
  // by CID keeps each glyph's CID in its charset. The missing glyph keeps
  // its outline: it stands for characters no face has.
  const unsigned flags = HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE;
  // With the ids retained, each kept glyph's new id equals its old one; otherwise they are
  // renumbered and callers need `new_ids`.
  const bool retain = cff_ && !cid_keyed();
  hb_subset_input_set_flags(
      input, static_cast<hb_subset_flags_t>(retain ? flags | HB_SUBSET_FLAGS_RETAIN_GIDS : flags));
  // A PDF reader takes outlines and metrics from the font program; the
  // layout and the character map are the content stream's and ToUnicode's.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* tag :
       {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "vhea", "vmtx", "VORG", "DSIG", "kern",
        "gasp", "hdmx", "LTSH", "VDMX", "PCLT", "morx", "mort", "feat", "COLR", "CPAL", "SVG ",
        "sbix", "CBDT", "CBLC", "EBDT", "EBLC", "EBSC", "meta", "STAT", "MVAR"}) {
    hb_set_add(drop, hb_tag_from_string(tag, 4));
  }
  std::string out;
  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face_, input);
  hb_subset_input_destroy(input);
  if (plan == nullptr) return {};
  if (new_ids != nullptr) {
    // The map belongs to the plan, so the ids are copied out before the plan is destroyed.
    const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
    new_ids->clear();
    for (const uint32_t g : glyphs) new_ids->push_back(hb_map_get(map, g));
  }
  if (hb_face_t* subset = hb_subset_plan_execute_or_fail(plan)) {
    // A CFF keyed by CID is handed out as the bare table, any other face as a whole font file.
    hb_blob_t* blob = cid_keyed() ? hb_face_reference_table(subset, HB_TAG('C', 'F', 'F', ' '))
                                  : hb_face_reference_blob(subset);
    unsigned size = 0;
    const char* data = hb_blob_get_data(blob, &size);
    // Copied because `data` points into the blob, which is released next.
    out.assign(data, size);
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
  }
  hb_subset_plan_destroy(plan);
  return out;
}

}  // namespace kxv::bdt
