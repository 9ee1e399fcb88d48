#include "bdt/output/cell_font.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fcfreetype.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "bdt/include/kxv/code_points.h"
#include "bdt/output/cell_metrics.h"
#include "bdt/output/font_faces.h"

namespace kxv::bdt {

namespace {

constexpr double kFallbackAdvanceEm = 0.6;

cairo_font_options_t* GridFontOptions() {
  // Unhinted outlines and metrics keep every glyph where the grid puts it
  // at every resolution.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  return options;
}

// The width of the digit zero as a fraction of the size.
double AdvanceEm(cairo_font_face_t* face) {
  cairo_matrix_t unit;
  cairo_matrix_init_identity(&unit);
  cairo_font_options_t* options = GridFontOptions();
  cairo_scaled_font_t* probe = cairo_scaled_font_create(face, &unit, &unit, options);
  cairo_font_options_destroy(options);
  double advance = kFallbackAdvanceEm;
  if (FT_Face ft = cairo_ft_scaled_font_lock_face(probe)) {
    const FT_UInt glyph = FcFreeTypeCharIndex(ft, '0');
    FT_Fixed units = 0;
    if (glyph != 0 && ft->units_per_EM != 0 &&
        FT_Get_Advance(ft, glyph, FT_LOAD_NO_SCALE, &units) == 0 && units > 0) {
      advance = static_cast<double>(units) / ft->units_per_EM;
    }
    cairo_ft_scaled_font_unlock_face(probe);
  }
  cairo_scaled_font_destroy(probe);
  return advance;
}

// The face of `file` opened anew, with a FreeType library of its own. A
// face cairo opens from a pattern is shared by every font of that file in
// the process, behind one lock that each glyph drawn takes: sinks drawing
// on several threads would wait on each other all the time. The library
// and the face go when cairo lets go of the font face.
cairo_font_face_t* OpenOwnFace(const std::string& file, int index, bool embolden) {
  struct Owned {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
  };
  static const cairo_user_data_key_t kOwnedKey{};
  auto owned = std::make_unique<Owned>();
  if (FT_Init_FreeType(&owned->library) != 0) return nullptr;
  if (FT_New_Face(owned->library, file.c_str(), index, &owned->face) != 0) {
    FT_Done_FreeType(owned->library);
    return nullptr;
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(owned->face, 0);
  const auto release = [](void* p) {
    auto* o = static_cast<Owned*>(p);
    FT_Done_Face(o->face);
    FT_Done_FreeType(o->library);
    delete o;
  };
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &kOwnedKey, owned.get(), release) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    release(owned.release());
    return nullptr;
  }
  static_cast<void>(owned.release());  // the face's user data owns it now
  if (embolden) cairo_ft_font_face_set_synthesize(face, CAIRO_FT_SYNTHESIZE_BOLD);
  return face;
}

// The face of `file` for the fonts of this thread: every size and pitch of
// a file draws with one face, so that a PDF embeds the file once, as it
// does when cairo shares the face; each thread opens its own.
cairo_font_face_t* ThreadFace(const std::string& file, int index, bool embolden) {
  struct Faces {
    std::map<std::string, cairo_font_face_t*> by_key;
    ~Faces() {
      for (auto& entry : by_key) cairo_font_face_destroy(entry.second);
    }
  };
  thread_local Faces faces;
  const std::string key = file + '\n' + std::to_string(index) + (embolden ? " bold" : "");
  const auto found = faces.by_key.find(key);
  if (found != faces.by_key.end()) return cairo_font_face_reference(found->second);
  cairo_font_face_t* face = OpenOwnFace(file, index, embolden);
  if (face != nullptr) faces.by_key.emplace(key, cairo_font_face_reference(face));
  return face;
}

}  // namespace

CellFont::CellFont(const CellFontKey& key) : key_(key), pages_(0x110000 >> 8) {
  const FaceChoice choice = ChooseFace(key.families, key.font_id, key.bold, key.italic);
  family_ = choice.family;
  if (choice.found) {
    file_ = choice.file;
    face_index_ = choice.index;
    emboldened_ = choice.embolden;
  }
  double advance = kFallbackAdvanceEm;
  if (choice.found) {
    face_ = ThreadFace(choice.file, choice.index, choice.embolden);
    if (face_ != nullptr) {
      advance = AdvanceEm(face_);
    }
  }
  const double size = size_pt();
  cell_twips_ = CellTwips(key.pitch, advance, size);
  if (face_ == nullptr || cairo_font_face_status(face_) != CAIRO_STATUS_SUCCESS) return;

  // Squeezed or widened so that the advance of one character is exactly
  // one cell: the glyph follows the grid, not the grid the glyph.
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, cell_twips_ / kTwipsPerPoint / advance, size);
  cairo_matrix_t device;
  cairo_matrix_init_identity(&device);
  cairo_font_options_t* options = GridFontOptions();
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face_, &matrix, &device, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS) {
    scaled_ = scaled;
  } else {
    cairo_scaled_font_destroy(scaled);
  }
}

CellFont::~CellFont() {
  for (const Fallback& f : fallbacks_) {
    if (f.scaled != nullptr) cairo_scaled_font_destroy(f.scaled);
    if (f.cairo_face != nullptr) cairo_font_face_destroy(f.cairo_face);
  }
  if (sorted_ != nullptr) FcFontSetDestroy(sorted_);
  if (scaled_ != nullptr) cairo_scaled_font_destroy(scaled_);
  if (face_ != nullptr) cairo_font_face_destroy(face_);
}

void CellFont::SortFallbacks() {
  fallbacks_sorted_ = true;
  if (family_.empty()) return;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family_.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, key_.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  if (const char* lang = language()) {
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  sorted_ = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  if (sorted_ == nullptr) return;
  for (int i = 0; i < sorted_->nfont; ++i) {
    FcPattern* font = sorted_->fonts[i];
    FallbackFace face;
    FcChar8* file = nullptr;
    FcCharSet* charset = nullptr;
    FcBool scalable = FcFalse;
    FcBool color = FcFalse;
    int weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) {
      face.file = reinterpret_cast<const char*>(file);
    }
    FcPatternGetInteger(font, FC_INDEX, 0, &face.index);
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    face.embolden = key_.bold && weight < FC_WEIGHT_DEMIBOLD;
    FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
    FcPatternGetBool(font, FC_COLOR, 0, &color);
    // Only outlines go on the grid; pictures of glyphs go to the shaper.
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || face.file.empty() ||
        scalable != FcTrue || color == FcTrue) {
      charset = nullptr;
    }
    candidates_.push_back(std::move(face));
    candidate_charsets_.push_back(charset);
  }
  opened_.assign(candidates_.size(), -1);
}

const CellGlyph& CellFont::FillFallback(char32_t c) {
  CellGlyph& entry = (*pages_[c >> 8])[c & 0xFF];
  entry.fallback_known = true;
  if (!fallbacks_sorted_) SortFallbacks();
  for (std::size_t k = 0; k < candidates_.size(); ++k) {
    if (candidate_charsets_[k] == nullptr ||
        !FcCharSetHasChar(candidate_charsets_[k], static_cast<FcChar32>(c))) {
      continue;
    }
    // The first face that has the character is the one the shaper would
    // draw it in: it goes on the grid when its glyph fills the cells.
    if (opened_[k] < 0 && fallbacks_.size() < 255) {
      Fallback f;
      f.face = candidates_[k];
      f.cairo_face = ThreadFace(f.face.file, f.face.index, f.face.embolden);
      if (f.cairo_face != nullptr) {
        f.cell_em = AdvanceEm(f.cairo_face);
        cairo_matrix_t unit;
        cairo_matrix_init_identity(&unit);
        cairo_font_options_t* options = GridFontOptions();
        f.scaled = cairo_scaled_font_create(f.cairo_face, &unit, &unit, options);
        cairo_font_options_destroy(options);
        opened_[k] = static_cast<int>(fallbacks_.size());
        fallbacks_.push_back(std::move(f));
      }
    }
    if (opened_[k] < 0) break;
    const Fallback& f = fallbacks_[static_cast<std::size_t>(opened_[k])];
    FT_Face ft = cairo_ft_scaled_font_lock_face(f.scaled);
    if (ft == nullptr) break;
    const FT_UInt glyph = FcFreeTypeCharIndex(ft, static_cast<FcChar32>(c));
    FT_Fixed units = 0;
    const bool measured = glyph != 0 && ft->units_per_EM != 0 &&
                          FT_Get_Advance(ft, glyph, FT_LOAD_NO_SCALE, &units) == 0;
    const double advance_em = measured ? static_cast<double>(units) / ft->units_per_EM : 0;
    cairo_ft_scaled_font_unlock_face(f.scaled);
    // Its cell: a wide character's glyph is drawn over two cells of half
    // its advance (an ideograph of a proportional face too), a narrow one
    // in a cell of the face's own width; a glyph much wider or narrower
    // than that goes to the shaper, which keeps its shape.
    const double cell_em = measured ? advance_em / entry.cells : 0;
    const double expected_em = entry.cells == 2 ? 0.5 : f.cell_em;
    if (measured && cell_em >= expected_em * 0.9 && cell_em <= expected_em * 1.1) {
      entry.fallback = static_cast<uint8_t>(opened_[k] + 1);
      entry.fallback_glyph = glyph;
      entry.fallback_cell = static_cast<uint16_t>(std::lround(cell_em * 1000));
    }
    break;
  }
  return entry;
}

const char* CellFont::language() const {
  switch (key_.font_id) {
    case 53248:
      return "ja";
    case 53559:
      return "ko";
    case 54327:
      return "zh-cn";
    case 54583:
      return "zh-tw";
    default:
      break;
  }
  switch (key_.code_page) {
    case 932:
    case 20932:
    case 51932:
      return "ja";
    case 949:
    case 1361:
    case 51949:
      return "ko";
    case 936:
    case 20936:
    case 51936:
    case 54936:
      return "zh-cn";
    case 950:
      return "zh-tw";
    default:
      return nullptr;
  }
}

void CellFont::MapGlyphsToCodePoints() {
  if (glyphs_mapped_ || scaled_ == nullptr) return;
  glyphs_mapped_ = true;
  FT_Face ft = cairo_ft_scaled_font_lock_face(scaled_);
  if (ft == nullptr) return;
  lowest_code_point_.assign(static_cast<std::size_t>(ft->num_glyphs), 0x110000);
  FT_UInt glyph = 0;
  for (FT_ULong c = FT_Get_First_Char(ft, &glyph); glyph != 0;
       c = FT_Get_Next_Char(ft, c, &glyph)) {
    if (glyph < lowest_code_point_.size() && c < lowest_code_point_[glyph]) {
      lowest_code_point_[glyph] = static_cast<char32_t>(c);
    }
  }
  cairo_ft_scaled_font_unlock_face(scaled_);
}

const CellGlyph& CellFont::Fill(char32_t c) {
  auto& page = pages_[c >> 8];
  if (!page) page = std::make_unique<Page>();
  CellGlyph& entry = (*page)[c & 0xFF];
  const CellClass cls = ClassifyCodePoint(c);
  entry.cells = cls.cells;
  entry.route = cls.route;
  if ((cls.route == CellRoute::kGlyph || cls.route == CellRoute::kBlank) && scaled_ != nullptr) {
    if (FT_Face ft = cairo_ft_scaled_font_lock_face(scaled_)) {
      entry.glyph = FcFreeTypeCharIndex(ft, static_cast<FcChar32>(c));
      cairo_ft_scaled_font_unlock_face(scaled_);
    }
  }
  // A blank other than the space (the ideographic space, say) that the
  // face lacks is drawn by a face that has it, so that it copies out.
  if ((cls.route == CellRoute::kGlyph || (cls.route == CellRoute::kBlank && c != 0x20)) &&
      entry.glyph == 0) {
    entry.route = CellRoute::kShaped;
    entry.missing = cls.cells > 0;
    entry.fallback_route = cls.route;
  }
  if (entry.route == CellRoute::kGlyph) {
    MapGlyphsToCodePoints();
    entry.shared = entry.glyph < lowest_code_point_.size() && lowest_code_point_[entry.glyph] != c;
  }
  entry.known = true;
  return entry;
}

CellFontKey KeyOfLocalFont(uint16_t local_id, const FontBinding* binding,
                           const std::string& face_name) {
  CellFontKey key;
  key.families.push_back(face_name);
  if (binding != nullptr) {
    std::string face;
    AppendUtf16AsUtf8(face, binding->face);
    key.families.push_back(std::move(face));
    key.font_id = binding->font_id;
    key.code_page = binding->code_page;
  }
  // A size of 0 would make every later drawing call of the page fail.
  key.size =
      binding != nullptr && binding->size != 0 ? binding->size : DefaultSizeOfLocalId(local_id);
  key.pitch = PitchOfLocalId(local_id);
  key.bold = IsEmphasisedLocalId(local_id);
  return key;
}

CellFont& CellFontCache::Get(const CellFontKey& key) {
  for (const auto& f : fonts_) {
    if (f->key() == key) return *f;
  }
  fonts_.push_back(std::make_unique<CellFont>(key));
  CellFont& font = *fonts_.back();
  if (!font.usable() && failure_.empty()) {
    if (font.file().empty()) {
      const std::string wanted = key.families.empty()
                                     ? std::string(DefaultFamilyOfFontId(key.font_id))
                                     : key.families.front();
      failure_ = "no font was found to draw the text in (looked for '" + wanted +
                 "'); install one, such as the package fonts-dejavu-core";
    } else {
      failure_ = "cannot load the font '" + font.family() + "' from '" + font.file() +
                 "', so its text could not be drawn: the system refused the memory or the "
                 "files it needs; raise the limits (ulimit -n, ulimit -v) or close other "
                 "programs, and try again";
    }
  }
  return font;
}

}  // namespace kxv::bdt
