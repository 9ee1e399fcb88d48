// The per-page formats: a PNG or an SVG file for every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "tests/bdt/output_driver.h"
#include "tests/bdt/output_tools.h"
#include "tests/bdt/png_reader.h"

namespace kxv::test {
namespace {

// Draws small documents through the per-page outputs and reads the files back to check them. One
// path goes through DrawPerPage, which opens a sink, plays numbered pages into it, finishes it and
// returns both the files the sink lists and the page numbers it asked paths for. The PNG tests on
// resolution and colour open their own sinks, because they need their own text, and then look into
// the chunks and pixels. In each test the files are read after Finish has returned, and each case
// has a scratch directory of its own.
struct Drawn {
  std::vector<std::string> files;
  std::vector<uint32_t> asked;  // the page numbers page_path was asked for
};

// Page numbers reach the callback from 0 while the file names count from 1, so page 0 becomes
// "page-1". The callback holds references to the local result and to the caller's directory, so
// the sink must not outlive this function.
Drawn DrawPerPage(bdt::OutputFormat format, const ScratchDir& dir, double width, double height,
                  double dpi, std::size_t pages) {
  Drawn drawn;
  bdt::OutputOptions o;
  o.format = format;
  o.page_width_pt = width;
  o.page_height_pt = height;
  o.dpi = dpi;
  o.page_path = [&](uint32_t n) {
    drawn.asked.push_back(n);
    return dir.File("page-" + std::to_string(n + 1));
  };
  std::string error;
  auto sink = bdt::OpenOutput(o, &error);
  // An ASSERT would not compile in a function that returns a value. The failure is recorded here
  // instead, and the empty result then stops the caller at its check of the number of files.
  EXPECT_NE(sink, nullptr) << error;
  if (!sink) return drawn;
  {
    OutputDriver d(sink.get());
    d.BindFonts();
    std::vector<std::u16string> text;
    for (std::size_t i = 0; i < pages; ++i) {
      // A single digit numbers the page, from '1' for i = 0 to '9' for i = 8, so this text suits
      // nine pages at the most.
      text.push_back(u"page " + std::u16string(1, static_cast<char16_t>(u'1' + i)) + u"\n");
    }
    d.DrawDocument(text);
  }
  EXPECT_TRUE(sink->Finish(&error)) << error;
  EXPECT_EQ(sink->PagesEmitted(), pages);
  drawn.files = sink->Files();
  return drawn;
}

TEST(OutputRaster, EveryPageIsAPngAtTheResolutionAsked) {
  struct Case {
    const char* name;
    double width, height, dpi;
  };
  const Case cases[] = {
      {"Letter at the default 150 dpi", 612, 792, 150},
      {"Letter at 72 dpi", 612, 792, 72},
      {"A4 at 300 dpi", 595.276, 841.89, 300},
      {"landscape at 96 dpi", 792, 612, 96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const Drawn drawn = DrawPerPage(bdt::OutputFormat::kPng, dir, c.width, c.height, c.dpi, 3);
    ASSERT_EQ(drawn.files.size(), 3u);
    // The path is asked for once for each page, in page order and counting from 0.
    EXPECT_EQ(drawn.asked, (std::vector<uint32_t>{0, 1, 2}));
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(drawn.files[i], dir.File("page-" + std::to_string(i + 1)));
      const auto size = PngSize(drawn.files[i]);
      ASSERT_TRUE(size) << drawn.files[i];
      // Points become pixels as size * dpi / 72, rounded to the nearest. A4 at 300 dpi is 2480.3
      // by 3507.9, so 2480 by 3508; cutting off the fraction would give a height of 3507.
      EXPECT_EQ(size->first, std::lround(c.width * c.dpi / 72));
      EXPECT_EQ(size->second, std::lround(c.height * c.dpi / 72));
    }
  }
}

// Every PNG carries its resolution, and is greyscale unless something on
// the page has colour: here, only a highlighted hit does.
TEST(OutputRaster, PngCarriesItsResolutionAndIsGreyWithoutColour) {
  struct Case {
    const char* name;
    double dpi;
    std::u16string text;
    uint8_t colour_type;  // 0 grey, 2 RGB
    uint32_t per_metre;   // the dots per inch in dots per metre
  };
  const std::u16string hit = std::u16string(u"a ") + kHitStart + u"hit" + kHitEnd + u" here\n";
  // The expected density is dpi / 0.0254, rounded: 150 dpi is 5905.5 and gives 5906, 72 dpi is
  // 2834.6 and gives 2835.
  const Case cases[] = {
      {"plain text at 150 dpi", 150, u"plain text\n", 0, 5906},
      {"plain text at 72 dpi", 72, u"plain text\n", 0, 2835},
      {"plain text at 300 dpi", 300, u"plain text\n", 0, 11811},
      {"an empty page at 96 dpi", 96, u"", 0, 3780},
      {"a highlighted hit at 150 dpi", 150, hit, 2, 5906},
      {"a highlighted hit at 96 dpi", 96, hit, 2, 3780},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    bdt::OutputOptions o;
    o.format = bdt::OutputFormat::kPng;
    // The page size is left at its default, which the pixel checks below expect to be 612 by 792
    // points.
    o.dpi = c.dpi;
    o.page_path = [&](uint32_t n) { return dir.File("p" + std::to_string(n) + ".png"); };
    std::string error;
    auto sink = bdt::OpenOutput(o, &error);
    ASSERT_NE(sink, nullptr) << error;
    {
      OutputDriver d(sink.get());
      d.BindFonts();
      d.DrawDocument({c.text});
    }
    ASSERT_TRUE(sink->Finish(&error)) << error;
    const std::vector<PngChunk> chunks = PngChunks(ReadFile(dir.File("p0.png")));
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    ASSERT_EQ(chunks[0].data.size(), 13u);
    // IHDR holds the width and the height in four bytes each, so the bit depth is byte 8 and the
    // colour type byte 9.
    EXPECT_EQ(static_cast<uint8_t>(chunks[0].data[8]), 8) << "bit depth";
    EXPECT_EQ(static_cast<uint8_t>(chunks[0].data[9]), c.colour_type);
    const auto phys = std::find_if(chunks.begin(), chunks.end(),
                                   [](const PngChunk& k) { return k.type == "pHYs"; });
    ASSERT_NE(phys, chunks.end()) << "no pHYs chunk";
    const auto first_data = std::find_if(chunks.begin(), chunks.end(),
                                         [](const PngChunk& k) { return k.type == "IDAT"; });
    // The PNG standard wants pHYs ahead of the first IDAT, so that a reader knows the density
    // before the image data begins.
    EXPECT_LT(phys - chunks.begin(), first_data - chunks.begin()) << "pHYs after IDAT";
    // Nine bytes: the density across, the density down, each a big-endian 32-bit number, and one
    // byte for the unit.
    ASSERT_EQ(phys->data.size(), 9u);
    EXPECT_EQ(BigEndian32(phys->data, 0), c.per_metre);
    EXPECT_EQ(BigEndian32(phys->data, 4), c.per_metre);
    EXPECT_EQ(phys->data[8], 1) << "unit: the metre";

    const PngPixels pixels = ReadPngPixels(dir.File("p0.png"));
    EXPECT_EQ(pixels.width, std::lround(612 * c.dpi / 72));
    EXPECT_EQ(pixels.height, std::lround(792 * c.dpi / 72));
    const auto dark = std::count_if(pixels.rgb.begin(), pixels.rgb.end(),
                                    [](uint32_t p) { return (p & 0xFF) < 0x40; });
    // Yellow is a high first channel with a low last one: 0xFFFF00 counts, while black fails the
    // first condition and white the second.
    const auto yellow = std::count_if(pixels.rgb.begin(), pixels.rgb.end(), [](uint32_t p) {
      return (p >> 16) > 0xC0 && (p & 0xFF) < 0x40;
    });
    // Both comparisons work in both directions: the empty page must have no dark pixel, and a page
    // without a hit no yellow one.
    EXPECT_EQ(dark > 0, !c.text.empty()) << "the text is drawn";
    EXPECT_EQ(yellow > 0, c.colour_type == 2) << "the highlight is drawn";
  }
}

// One image serves every page: a page after a coloured one is grey again.
TEST(OutputRaster, EachPngPageHasItsOwnColourType) {
  ScratchDir dir;
  bdt::OutputOptions o;
  o.format = bdt::OutputFormat::kPng;
  o.dpi = 30;
  o.page_path = [&](uint32_t n) { return dir.File("p" + std::to_string(n) + ".png"); };
  std::string error;
  auto sink = bdt::OpenOutput(o, &error);
  ASSERT_NE(sink, nullptr) << error;
  {
    OutputDriver d(sink.get());
    d.BindFonts();
    // The coloured page stands between two plain ones, so the third shows whether colour is
    // carried over from the second. All three go through one sink, as separate sinks could not
    // show it.
    d.DrawDocument({u"plain\n", std::u16string(1, kHitStart) + u"hit" + kHitEnd, u"plain\n"});
  }
  ASSERT_TRUE(sink->Finish(&error)) << error;
  std::vector<int> types;
  for (int n = 0; n < 3; ++n) {
    const std::vector<PngChunk> chunks =
        PngChunks(ReadFile(dir.File("p" + std::to_string(n) + ".png")));
    ASSERT_FALSE(chunks.empty());
    types.push_back(static_cast<uint8_t>(chunks[0].data[9]));
  }
  EXPECT_EQ(types, (std::vector<int>{0, 2, 0}));
}

// The size in the file stays in points whatever the resolution: 150 dpi is passed here, yet the
// width must read 595.276pt and not a number of pixels.
TEST(OutputRaster, EveryPageIsAnSvgOfThePageSize) {
  ScratchDir dir;
  const Drawn drawn = DrawPerPage(bdt::OutputFormat::kSvg, dir, 595.276, 841.89, 150, 2);
  ASSERT_EQ(drawn.files.size(), 2u);
  EXPECT_EQ(drawn.asked, (std::vector<uint32_t>{0, 1}));
  for (const auto& file : drawn.files) {
    SCOPED_TRACE(file);
    const std::string svg = ReadFile(file);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("width=\"595.276pt\""), std::string::npos);
    EXPECT_NE(svg.find("height=\"841.89pt\""), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // The text is drawn: cairo writes the glyphs it uses as symbols.
    EXPECT_NE(svg.find("<symbol"), std::string::npos);
  }
}

}  // namespace
}  // namespace kxv::test
