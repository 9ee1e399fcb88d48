#include "bdt/output/font_faces.h"

#include <fontconfig/fontconfig.h>

namespace kxv::bdt {

namespace {

const FcChar8* Fc(const char* s) { return reinterpret_cast<const FcChar8*>(s); }

// The best match of the family at the weight and slant, or null. With `exact`,
// only a match of that very family counts.
FcPattern* Match(const std::string& family, bool bold, bool italic, bool exact) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, Fc(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr || !exact) return match;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(name, Fc(family.c_str())) == 0) return match;
  }
  FcPatternDestroy(match);
  return nullptr;
}

FaceChoice Describe(FcPattern* match, bool bold) {
  FaceChoice choice;
  FcChar8* text = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &text) != FcResultMatch) return choice;
  choice.file = reinterpret_cast<const char*>(text);
  if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch) {
    choice.family = reinterpret_cast<const char*>(text);
  }
  FcPatternGetInteger(match, FC_INDEX, 0, &choice.index);
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  choice.bold = weight >= FC_WEIGHT_DEMIBOLD;
  choice.embolden = bold && !choice.bold;
  choice.found = true;
  return choice;
}

}  // namespace

bool LoadFontConfiguration() {
  static const bool loaded = FcInit() == FcTrue;
  return loaded;
}

const char* DefaultFamilyOfFontId(uint16_t font_id) {
  switch (font_id) {
    case 53248:
      return "Noto Sans Mono CJK JP";
    case 53559:
      return "Noto Sans Mono CJK KR";
    case 54327:
      return "Noto Sans Mono CJK SC";
    case 54583:
      return "Noto Sans Mono CJK TC";
    default:
      return "DejaVu Sans Mono";
  }
}

FaceChoice ChooseFace(const std::vector<std::string>& families, uint16_t font_id, bool bold,
                      bool italic) {
  std::vector<std::string> tried;
  for (const auto& f : families) {
    if (!f.empty()) tried.push_back(f);
  }
  tried.emplace_back(DefaultFamilyOfFontId(font_id));
  for (const auto& family : tried) {
    if (FcPattern* match = Match(family, bold, italic, /*exact=*/true)) {
      FaceChoice choice = Describe(match, bold);
      FcPatternDestroy(match);
      if (choice.found) return choice;
    }
  }
  FaceChoice choice;
  if (FcPattern* match = Match("monospace", bold, italic, /*exact=*/false)) {
    choice = Describe(match, bold);
    FcPatternDestroy(match);
  }
  return choice;
}

}  // namespace kxv::bdt
