// The colours a run is drawn in under the text attributes, and the PDF
// operators that give them.
#include "bdt/output/text_colors.h"

#include <gtest/gtest.h>

#include <string>

#include "bdt/output/pdf_content.h"

namespace kxv::bdt {
namespace {

// Checks which fill and box ColorsOf derives from a run's attributes and colours, and which
// operators PdfContent writes for colours. The second test compares whole streams, where the order
// of calls matters because the text colour carries over.
TEST(TextColors, AttributesGiveTheFillAndTheBox) {
  const uint32_t red = kBdtColorSet | 0xAA0000;
  const uint32_t blue = kBdtColorSet | 0x0000AA;
  struct Case {
    const char* name;
    uint32_t attributes, foreground, background;
    uint32_t fill;
    bool box;
    uint32_t box_rgb;
  };
  // Faint moves each channel halfway to white, rounded down: 0xAA gives (170 + 255) / 2 = 212, or
  // 0xD4, and 0 gives 0x7F.
  const Case cases[] = {
      {"the defaults: black, no box", 0, 0, 0, 0x000000, false, 0},
      {"bold and underline colour nothing", kBdtTextBold | kBdtTextUnderline, 0, 0, 0, false, 0},
      {"a foreground", 0, red, 0, 0xAA0000, false, 0},
      {"a background", 0, 0, blue, 0x000000, true, 0x0000AA},
      {"reverse of the defaults: white on black", kBdtTextReverse, 0, 0, 0xFFFFFF, true, 0},
      {"reverse of red on blue", kBdtTextReverse, red, blue, 0x0000AA, true, 0xAA0000},
      {"faint black is grey", kBdtTextFaint, 0, 0, 0x7F7F7F, false, 0},
      {"faint red", kBdtTextFaint, red, 0, 0xD47F7F, false, 0},
      {"a colour of 0 with its flag is black", 0, kBdtColorSet, kBdtColorSet, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunColors got = ColorsOf(c.attributes, c.foreground, c.background);
    EXPECT_EQ(got.fill, c.fill);
    EXPECT_EQ(got.box, c.box);
    // Without a box its colour has no meaning and is not compared.
    if (c.box) {
      EXPECT_EQ(got.box_rgb, c.box_rgb);
    }
  }
}

TEST(TextColors, PdfColourOperatorsComeOnlyWithAChange) {
  PdfContent plain;
  // Black is the starting colour, so this writes nothing.
  plain.SetColor(0);
  plain.Box(1, 2, 3, 4);
  EXPECT_EQ(plain.Finish(), "1 0.86 0 rg 1 2 3 4 re f 0 g\n") << "as without colours";

  PdfContent coloured;
  coloured.SetColor(0xFF0000);
  coloured.SetColor(0xFF0000);
  // A box sets its own colour and then restores the text's red, so the next run needs no operator.
  coloured.ColorBox(1, 2, 3, 4, 0x0000FF);
  coloured.Box(5, 6, 7, 8);
  coloured.SetColor(0);
  EXPECT_EQ(coloured.Finish(),
            "1 0 0 rg 1 0 0 RG\n"
            "0 0 1 rg 0 0 1 RG 1 2 3 4 re f\n1 0 0 rg 1 0 0 RG\n"
            "1 0.86 0 rg 5 6 7 8 re f\n1 0 0 rg 1 0 0 RG\n"
            "0 0 0 rg 0 0 0 RG\n");
}

}  // namespace
}  // namespace kxv::bdt
