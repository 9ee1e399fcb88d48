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
// Answers whether the configuration is loaded. When it is not (no memory,
// no descriptors), every later use of fontconfig would try to load it
// again, on whichever thread, and fontconfig does not survive that: load
// it before the threads that draw start, and draw nothing without it.
bool LoadFontConfiguration();

// What to tell the user when LoadFontConfiguration answers false.
inline constexpr const char* kFontConfigurationMissing =
    "cannot load the font configuration (fontconfig), so no text could be drawn: the system "
    "refused it memory or files; raise the limits (ulimit -v, ulimit -n) or close other "
    "programs, and try again";

// `families` may be empty; empty names are skipped. Each question is
// put to fontconfig once per process and its answer kept; any thread may
// ask.
FaceChoice ChooseFace(const std::vector<std::string>& families, uint16_t font_id, bool bold,
                      bool italic = false);

}  // namespace kxv::bdt
