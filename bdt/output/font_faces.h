// The installed face that draws a font binding, chosen through
// fontconfig. Families asked for by name are tried first, in order; one
// counts only when fontconfig has that very family. Then comes the
// family of the font identifier: 416 (and every identifier not listed)
// DejaVu Sans Mono, 53248 Noto Sans Mono CJK JP, 53559 ... KR, 54327 ...
// SC, 54583 ... TC; and last whatever fontconfig offers as monospace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxv::bdt {

struct FaceChoice {
  bool found = false;  // false only when no font is installed at all
  std::string family;  // as fontconfig names it
  std::string file;
  int index = 0;          // the face's index in a collection file
  bool bold = false;      // the face itself is bold
  bool embolden = false;  // a bold face was asked for and the family has
                          // none: the regular face is to be thickened
};

const char* DefaultFamilyOfFontId(uint16_t font_id);

// Loads fontconfig's configuration once for the process. Threads that all
// used fontconfig first at the same moment would each load their own and
// keep one; a thread that comes here while the first loads waits for it.
void LoadFontConfiguration();

// `families` may be empty; empty names are skipped.
FaceChoice ChooseFace(const std::vector<std::string>& families, uint16_t font_id, bool bold,
                      bool italic = false);

}  // namespace kxv::bdt
