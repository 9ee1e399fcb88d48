/*
 * Turns a request for families, weight and slant into one installed font file. ChooseFace first
 * looks in a table of answers shared by the whole process under a mutex; on a miss FindFace asks
 * fontconfig through Match, and Describe copies what is needed out of the pattern. The patterns
 * stay inside that search and are destroyed before it returns, so a FaceChoice owns its strings
 * and holds nothing of fontconfig's.
 */
#include "bdt/output/font_faces.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <tuple>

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
  // FcFontMatch expects both substitutions to have been made: the first applies the
  // configuration's rules, such as aliases, the second fills in properties still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr || !exact) return match;
  FcChar8* name = nullptr;
  // fontconfig offers its nearest font when the family is not installed, so the name has to be
  // compared. A font may carry several family names, for instance in different languages, and a
  // match on one of them is enough.
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(name, Fc(family.c_str())) == 0) return match;
  }
  FcPatternDestroy(match);
  return nullptr;
}

FaceChoice Describe(FcPattern* match, bool bold) {
  FaceChoice choice;
  FcChar8* text = nullptr;
  // The text belongs to the pattern, so it is copied before the caller destroys it. Without a file
  // the choice stays not found and FindFace goes on to the next family.
  if (FcPatternGetString(match, FC_FILE, 0, &text) != FcResultMatch) return choice;
  choice.file = reinterpret_cast<const char*>(text);
  if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch) {
    choice.family = reinterpret_cast<const char*>(text);
  }
  FcPatternGetInteger(match, FC_INDEX, 0, &choice.index);
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  // Bold asked for and a medium face (100) found gives bold false and embolden true; a demibold
  // face (180) counts as bold and is not thickened.
  choice.bold = weight >= FC_WEIGHT_DEMIBOLD;
  choice.embolden = bold && !choice.bold;
  choice.found = true;
  return choice;
}

}  // namespace

bool LoadFontConfiguration() {
  // The static is initialised once, so a failure is kept too and later calls answer false without
  // trying again.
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

namespace {

FaceChoice FindFace(const std::vector<std::string>& families, uint16_t font_id, bool bold,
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
  // An exact match would usually refuse this one, because "monospace" is an alias and the font
  // found bears its own name.
  if (FcPattern* match = Match("monospace", bold, italic, /*exact=*/false)) {
    choice = Describe(match, bold);
    FcPatternDestroy(match);
  }
  return choice;
}

}  // namespace

FaceChoice ChooseFace(const std::vector<std::string>& families, uint16_t font_id, bool bold,
                      bool italic) {
  // The configuration is loaded once and never scanned again, so its
  // answer to a question stays the same: each is asked once per process,
  // not once per file drawn.
  using Question = std::tuple<std::vector<std::string>, uint16_t, bool, bool>;
  static std::mutex lock;
  static std::map<Question, FaceChoice> answers;
  Question question{families, font_id, bold, italic};
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (const auto it = answers.find(question); it != answers.end()) return it->second;
  }
  // The search runs without the lock, so two threads may both look for the same answer. emplace
  // then keeps the first one stored, and both return that.
  FaceChoice choice = FindFace(families, font_id, bold, italic);
  const std::lock_guard<std::mutex> hold(lock);
  return answers.emplace(std::move(question), std::move(choice)).first->second;
}

}  // namespace kxv::bdt
