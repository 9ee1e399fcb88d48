// Which installed face draws a binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bdt/output/font_faces.h"

namespace kxv::test {
namespace {

// Asks the face chooser which installed family a binding ends up with. The first test passes no
// family names, so the numeric font id alone decides, and it walks both weights. The second passes
// names and shows that one overrides the id's family only if it is installed. Both tests need the
// DejaVu and Noto CJK fonts on the machine.
TEST(OutputFonts, EachFontIdentifierHasItsFamily) {
  struct Case {
    uint16_t font_id;
    const char* family;
  };
  const Case cases[] = {
      {416, "DejaVu Sans Mono"},        {53248, "Noto Sans Mono CJK JP"},
      {53559, "Noto Sans Mono CJK KR"}, {54327, "Noto Sans Mono CJK SC"},
      {54583, "Noto Sans Mono CJK TC"}, {300, "DejaVu Sans Mono"},
      {0, "DejaVu Sans Mono"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font_id);
    EXPECT_STREQ(bdt::DefaultFamilyOfFontId(c.font_id), c.family);
    for (bool bold : {false, true}) {
      const bdt::FaceChoice face = bdt::ChooseFace({}, c.font_id, bold);
      ASSERT_TRUE(face.found);
      EXPECT_EQ(face.family, c.family);
      EXPECT_EQ(face.bold, bold) << face.file;
      // Must stay false for the bold request too, since the chosen face is already bold.
      EXPECT_FALSE(face.embolden);
    }
  }
}

TEST(OutputFonts, ANamedFaceIsTriedFirstAndOnlyTakenWhenInstalled) {
  struct Case {
    const char* name;
    std::vector<std::string> families;
    uint16_t font_id;
    const char* family;
  };
  // The last row skips an empty and an unknown name, then stops at the TC face although DejaVu
  // follows.
  const Case cases[] = {
      {"installed name", {"Noto Sans Mono CJK KR"}, 416, "Noto Sans Mono CJK KR"},
      {"case does not matter", {"dejavu sans mono"}, 53248, "DejaVu Sans Mono"},
      {"unknown name falls back", {"No Such Face 123"}, 54327, "Noto Sans Mono CJK SC"},
      {"first installed of several",
       {"", "No Such Face", "Noto Sans Mono CJK TC", "DejaVu Sans Mono"},
       416,
       "Noto Sans Mono CJK TC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bdt::FaceChoice face = bdt::ChooseFace(c.families, c.font_id, false);
    ASSERT_TRUE(face.found);
    EXPECT_EQ(face.family, c.family);
    EXPECT_FALSE(face.file.empty());
  }
}

}  // namespace
}  // namespace kxv::test
