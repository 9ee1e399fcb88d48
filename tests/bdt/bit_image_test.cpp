// Dot-matrix bit images: the columns turned into rows, the call as the
// recording sink sees it, and the dots where each picture format draws
// them: from the top of the line's cell at the pen, each dot a box of its
// column and dot pitch, the pen after the image. The text output leaves
// them out.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "bdt/include/kxv/bit_image.h"
#include "bdt/include/kxv/output.h"
#include "bdt/output/image_rows.h"
#include "bdt/output/pdf_parts.h"
#include "bdt/output/recording_sink.h"
#include "tests/bdt/output_driver.h"
#include "tests/bdt/output_pdf_util.h"
#include "tests/bdt/output_tools.h"
#include "tests/bdt/png_reader.h"

namespace kxv::test {
namespace {

// Four columns of 8 dots: the top dot, the bottom dot, all, none.
const uint8_t kColumns[] = {0x80, 0x01, 0xFF, 0x00};
// At 1440 twips to the inch this is 1/20 inch. ExpectPattern's 5 pixels at 100 dpi and the 20 ppi
// expected of pdfimages both follow from it, so they must change with it.
constexpr uint16_t kPitch = 72;  // twips: a dot is 3.6 points square
constexpr double kDotPt = kPitch / 20.0;

// The rows of `pdfimages -list`, its two lines of heading left out.
std::vector<std::string> ImageRows(const std::string& list) {
  std::vector<std::string> rows;
  std::istringstream in(list);
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n >= 2 && !line.empty()) rows.push_back(line);
  }
  return rows;
}

// The high bit of a column's byte is its top dot: row 0 of column 0 is 0x80 >> 7, set, and row 7
// of column 1 is 0x01 >> 0, set as well.
bool DotOfPattern(int row, int column) { return ((kColumns[column] >> (7 - row)) & 1) != 0; }

// One page: the start position at 720, 720 twips (36 points), font id 5,
// the pattern, then the letter X, which stands after it.
void DrawPatternPage(bdt::PageSink* sink) {
  OutputDriver d(sink);
  d.BindFonts();
  BDT_DOC_Begin(d.h());
  BDT_PAG_Begin(d.h(), 0);
  BDT_PPS_SetPos(d.h(), 720, 720);
  BDT_FNT_SCFL(d.h(), 5);
  // The four columns take 4 * 72 = 288 twips, so the pen goes from 720 to 1008 twips, which is
  // 50.4 points, and X begins there.
  BDT_PIM_BitImage(d.h(), kColumns, 4, 8, kPitch, kPitch);
  BDT_PTX_Write(d.h(), u"X", 1, 0);
  BDT_PAG_End(d.h());
  BDT_DOC_End(d.h());
}

TEST(BitImage, RowBitsTurnColumnsIntoRows) {
  struct Case {
    const char* name;
    // Column after column, dots / 8 bytes for each, the topmost byte first.
    std::vector<uint8_t> data;
    uint32_t columns;
    uint16_t dots;
    // Each row is filled up to whole bytes, the leftmost column in the high bit. The literals hold
    // zero bytes, so their length is passed along; without it the string would end at the first
    // zero.
    std::string rows;  // as bytes
  };
  // In the diagonal, column 1 holds 0x40, its second dot from the top, which becomes row 1 with
  // the second bit from the left, again 0x40. With nine columns the last one opens a second byte
  // in each row, so 8 rows take 16 bytes.
  const Case cases[] = {
      {"one column, top dot", {0x80}, 1, 8, std::string("\x80\0\0\0\0\0\0\0", 8)},
      {"one column, bottom dot", {0x01}, 1, 8, std::string("\0\0\0\0\0\0\0\x80", 8)},
      {"two columns, a diagonal", {0x80, 0x40}, 2, 8, std::string("\x80\x40\0\0\0\0\0\0", 8)},
      {"nine columns take two bytes a row",
       {0x80, 0, 0, 0, 0, 0, 0, 0, 0x80},
       9,
       8,
       std::string("\x80\x80\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16)},
      {"24 dots: the third byte is the bottom",
       {0x00, 0x00, 0x01},
       1,
       24,
       std::string(23, '\0') + "\x80"},
      {"24 dots: the second byte's high bit is row 8",
       {0x00, 0x80, 0x00},
       1,
       24,
       std::string(8, '\0') + "\x80" + std::string(15, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bdt::BitImage image{c.data, c.columns, c.dots, 20, 20};
    std::string rows;
    bdt::RowBits(image, rows);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(BitImage, TheCallReachesTheSinkAsGiven) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint32_t columns;
    uint16_t dots;
    int32_t answer;
    std::string recorded;  // empty: nothing
  };
  // An image without columns is accepted and still recorded, with empty data. Its vector may hand
  // over a null pointer, so null is refused only where there are columns to read, as the call
  // after the loop checks.
  const Case cases[] = {
      {"8 dots", {0x80, 0xFF}, 2, 8, 1, "PIM_BitImage(2,8,24,20,\"80FF\")"},
      {"24 dots", {1, 2, 3}, 1, 24, 1, "PIM_BitImage(1,24,24,20,\"010203\")"},
      {"no column", {}, 0, 8, 1, "PIM_BitImage(0,8,24,20,\"\")"},
      {"9 dots a column is no image", {1, 2}, 1, 9, 0, ""},
      {"16 dots a column is no image", {1, 2}, 1, 16, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bdt::RecordingSink sink;
    HBdt h = bdt::CreateContext(&sink);
    EXPECT_EQ(BDT_PIM_BitImage(h, c.data.data(), c.columns, c.dots, 24, 20), c.answer);
    bdt::DestroyContext(h);
    if (c.recorded.empty()) {
      EXPECT_TRUE(sink.calls().empty());
    } else {
      // The assertion ends the test when nothing was recorded, before the first call is read.
      ASSERT_EQ(sink.calls().size(), 1u);
      EXPECT_EQ(sink.calls()[0].text, c.recorded);
    }
  }
  EXPECT_EQ(BDT_PIM_BitImage(nullptr, kColumns, 1, 8, 24, 20), 0);
  bdt::RecordingSink sink;
  HBdt h = bdt::CreateContext(&sink);
  EXPECT_EQ(BDT_PIM_BitImage(h, nullptr, 1, 8, 24, 20), 0) << "columns without data";
  bdt::DestroyContext(h);
  EXPECT_TRUE(sink.calls().empty());
}

TEST(BitImage, WhileDrawingIsOffNothingIsDrawn) {
  bdt::RecordingSink sink;
  HBdt h = bdt::CreateContext(&sink);
  BDT_DOC_Imaging(h, 0);
  BDT_PIM_BitImage(h, kColumns, 4, 8, 24, 20);
  bdt::DestroyContext(h);
  // Only the image calls are counted, so whatever else the sink records does not matter here.
  EXPECT_EQ(sink.CountOf("PIM_"), 0u);
}

// The dots of the pattern at 100 dpi, where a dot is 5 pixels square and
// the image's corner is at 50, 50: the centre of each dot is black or
// white as the pattern says.
template <typename PixelAt>
void ExpectPattern(const PixelAt& dark) {
  // Pixels in a point at 100 dpi; the positions below are counted in points from the page's
  // corner.
  const double px = 100.0 / 72;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 4; ++column) {
      SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
      // The half steps to the middle of the dot, away from edges that a renderer may blend. Column
      // 0 gives (36 + 1.8) * 100 / 72 = 52.5, so pixel 52, the middle one of 50 to 54.
      const int x = static_cast<int>((36 + (column + 0.5) * kDotPt) * px);
      const int y = static_cast<int>((36 + (row + 0.5) * kDotPt) * px);
      EXPECT_EQ(dark(x, y), DotOfPattern(row, column));
    }
  }
}

TEST(BitImage, PngDrawsTheDotsFromTheTopOfTheLineAtThePen) {
  ScratchDir dir;
  bdt::OutputOptions o;
  o.format = bdt::OutputFormat::kPng;
  // ExpectPattern's pixel positions hold for this resolution only.
  o.dpi = 100;
  o.page_path = [&](uint32_t n) { return dir.File("page" + std::to_string(n) + ".png"); };
  std::string error;
  auto sink = bdt::OpenOutput(o, &error);
  ASSERT_NE(sink, nullptr) << error;
  DrawPatternPage(sink.get());
  ASSERT_TRUE(sink->Finish(&error)) << error;
  const PngPixels png = ReadPngPixels(dir.File("page0.png"));
  ASSERT_GT(png.width, 0);
  // The pixels lie row after row. The low byte of one is a single colour channel, which is enough
  // to tell black from white.
  ExpectPattern([&](int x, int y) {
    return (png.rgb[static_cast<std::size_t>(y) * png.width + x] & 0xFF) < 128;
  });
}

class BitImagePdf : public OutputPdf {};

TEST_F(BitImagePdf, PdfHoldsAnImageMaskAtItsPlaceAndTheTextFollowsIt) {
  KXV_NEED_TOOL("pdfimages");
  const std::string pdf = dir.File("image.pdf");
  std::string error;
  auto sink = bdt::OpenOutput(PdfOptions(pdf), &error);
  ASSERT_NE(sink, nullptr) << error;
  DrawPatternPage(sink.get());
  ASSERT_TRUE(sink->Finish(&error)) << error;

  // page num type width height color comp bpc enc interp object ID x-ppi y-ppi
  const auto list = RunTool("pdfimages -list " + Quote(pdf));
  ASSERT_TRUE(list);
  const std::vector<std::string> lines = ImageRows(*list);
  ASSERT_GE(lines.size(), 1u) << *list;
  // The fields are split at white space, and the heading "object ID" stands for two of them, so 14
  // strings are read; what follows on the line is left.
  std::istringstream row(lines[0]);
  std::string page, num, type, width, height, color, comp, bpc, enc, interp, object, id, xppi, yppi;
  row >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >>
      object >> id >> xppi >> yppi;
  // pdfimages calls an image mask a stencil: its set bits are painted in the current colour and
  // the others leave the page as it is.
  EXPECT_EQ(type, "stencil");
  EXPECT_EQ(width, "4");
  EXPECT_EQ(height, "8");
  EXPECT_EQ(bpc, "1");
  // 1440 twips to the inch over a pitch of 72 gives 20 dots to the inch.
  EXPECT_EQ(xppi, "20") << "a dot of 1/20 inch";
  EXPECT_EQ(yppi, "20");

  const std::vector<Word> words = Words(pdf, 1);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, "X");
  // The expected place is 36 + 14.4 = 50.4 points. Had the image not moved the pen, X would stand
  // near 36, far outside the tolerance.
  EXPECT_NEAR(words[0].x_min, 36 + 4 * kDotPt, 0.5) << "the pen stands after the image";

  if (HaveTool("pdftoppm")) {
    const auto raster = RenderPdfPage(pdf, 1, 100);
    ASSERT_TRUE(raster);
    ExpectPattern([&](int x, int y) { return raster->At(x, y).r < 128; });
  }
  if (HaveTool("qpdf")) {
    EXPECT_TRUE(RunTool("qpdf --check " + Quote(pdf))) << "qpdf --check fails";
  }
}

TEST_F(BitImagePdf, APageWithoutImagesNamesNone) {
  const std::string pdf = dir.File("plain.pdf");
  Draw(PdfOptions(pdf), {u"plain\n"});
  EXPECT_EQ(ReadFile(pdf).find("/XObject"), std::string::npos);
}

TEST_F(BitImagePdf, PartsWithImagesPutTogetherAreTheFileOfOneSink) {
  // The lambda returns nothing because the ASSERT macros leave by a plain return. A failed one
  // therefore ends this drawing, not the test around it.
  const auto draw = [&](const bdt::OutputOptions& options, int pages) {
    std::string error;
    auto sink = bdt::OpenOutput(options, &error);
    ASSERT_NE(sink, nullptr) << error;
    {
      OutputDriver d(sink.get());
      d.BindFonts();
      BDT_DOC_Begin(d.h());
      for (int p = 0; p < pages; ++p) {
        BDT_PAG_Begin(d.h(), 0);
        BDT_PPS_SetPos(d.h(), 720, 720);
        BDT_FNT_SCFL(d.h(), 5);
        BDT_PIM_BitImage(d.h(), kColumns, 4, 8, kPitch, kPitch);
        BDT_PTX_Write(d.h(), u"after", 5, 0);
        // The second image differs from the first in width and in both pitches, and text stands
        // between them, so each page holds two unlike images.
        BDT_PIM_BitImage(d.h(), kColumns, 1, 8, 24, 20);
        BDT_PAG_End(d.h());
      }
      BDT_DOC_End(d.h());
    }
    ASSERT_TRUE(sink->Finish(&error)) << error;
  };
  auto whole = PdfOptions(dir.File("whole.pdf"));
  draw(whole, 2);
  std::vector<std::string> parts;
  for (int k = 0; k < 2; ++k) {
    // A part keeps all the options of the whole file but its path and the part flag. Each holds
    // one page drawn by the same calls as a page of the whole.
    auto part = whole;
    part.path = dir.File("part" + std::to_string(k));
    part.part = true;
    draw(part, 1);
    parts.push_back(part.path);
  }
  auto joined = whole;
  joined.path = dir.File("joined.pdf");
  std::string error;
  ASSERT_TRUE(bdt::AssemblePdfParts(parts, joined, &error)) << error;
  // The files must agree byte for byte, so nothing written may depend on the path, the time or the
  // number of sinks. Unlike EXPECT_EQ, a failure here does not print both files.
  EXPECT_TRUE(ReadFile(joined.path) == ReadFile(whole.path));
  if (HaveTool("pdfimages")) {
    const auto list = RunTool("pdfimages -list " + Quote(joined.path));
    ASSERT_TRUE(list);
    // Two pages with two images each.
    EXPECT_EQ(ImageRows(*list).size(), 4u) << *list;
  }
}

TEST(BitImage, SvgDrawsTheImage) {
  ScratchDir dir;
  bdt::OutputOptions o;
  o.format = bdt::OutputFormat::kSvg;
  o.page_path = [&](uint32_t n) { return dir.File("page" + std::to_string(n) + ".svg"); };
  std::string error;
  auto sink = bdt::OpenOutput(o, &error);
  ASSERT_NE(sink, nullptr) << error;
  DrawPatternPage(sink.get());
  ASSERT_TRUE(sink->Finish(&error)) << error;
  const std::string svg = ReadFile(dir.File("page0.svg"));
  EXPECT_NE(svg.find("<image"), std::string::npos) << "the dots as an embedded image";
  if (HaveTool("rsvg-convert")) {
    const std::string png = dir.File("svg.png");
    // The zoom is the pixels per point that ExpectPattern reckons with, so 36 points come out at
    // pixel 50. The white background gives places that the drawing leaves unpainted a light value
    // instead of a transparent one.
    ASSERT_TRUE(RunTool("rsvg-convert --dpi-x 100 --dpi-y 100 -z " + std::to_string(100.0 / 72) +
                        " -b white -o " + Quote(png) + " " + Quote(dir.File("page0.svg"))));
    const PngPixels pixels = ReadPngPixels(png);
    ASSERT_GT(pixels.width, 0);
    ExpectPattern([&](int x, int y) {
      return (pixels.rgb[static_cast<std::size_t>(y) * pixels.width + x] & 0xFF) < 128;
    });
  }
}

TEST(BitImage, TheTextOutputLeavesItOut) {
  ScratchDir dir;
  bdt::OutputOptions o;
  o.format = bdt::OutputFormat::kText;
  o.path = dir.File("page.txt");
  std::string error;
  auto sink = bdt::OpenOutput(o, &error);
  ASSERT_NE(sink, nullptr) << error;
  DrawPatternPage(sink.get());
  ASSERT_TRUE(sink->Finish(&error)) << error;
  // The image leaves not even a space before the letter; the form feed ends the page.
  EXPECT_EQ(ReadFile(o.path), "X\f");
}

TEST(BitImage, AnImagePastThePaperMakesAFittedPageSmaller) {
  ScratchDir dir;
  bdt::OutputOptions o;
  o.format = bdt::OutputFormat::kPng;
  o.dpi = 20;
  o.fit = bdt::FitMode::kAuto;
  o.page_path = [&](uint32_t n) { return dir.File("page" + std::to_string(n) + ".png"); };
  std::string error;
  auto sink = bdt::OpenOutput(o, &error);
  ASSERT_NE(sink, nullptr) << error;
  {
    // 1000 columns at 1/60 inch: 16.7 inches from the margin, on paper
    // 8.5 inches wide.
    const std::vector<uint8_t> wide(1000, 0xFF);
    OutputDriver d(sink.get());
    d.BindFonts();
    BDT_PAG_Begin(d.h(), 0);
    BDT_PPS_SetPos(d.h(), 720, 720);
    BDT_FNT_SCFL(d.h(), 5);
    BDT_PIM_BitImage(d.h(), wide.data(), 1000, 8, 24, 20);
    BDT_PAG_End(d.h());
  }
  ASSERT_TRUE(sink->Finish(&error)) << error;
  const std::vector<bdt::PageFit> fits = sink->Fits();
  ASSERT_EQ(fits.size(), 1u);
  // The width to fit is the left margin, the image and a right margin of the same size: 0.5 +
  // 16.67 + 0.5 = 17.67 inches, so the scale is about 0.481.
  EXPECT_NEAR(fits[0].scale, 8.5 / (0.5 + 1000.0 / 60 + 0.5), 0.01);
  const PngPixels png = ReadPngPixels(dir.File("page0.png"));
  ASSERT_GT(png.width, 0);
  // The image's last column is drawn, near the right edge.
  const int y = static_cast<int>(720 * fits[0].scale / 1440 * 20) + 1;
  // Column 995 lies at 24600 twips, which scaled comes to pixel 164 of a page 170 wide. The image
  // is only about one pixel high, from 4.8 to 5.9, so the 1 added to y above picks row 5, which it
  // mostly covers.
  const int x = static_cast<int>((720 + 995 * 24) * fits[0].scale / 1440 * 20);
  // This keeps the probe itself honest: a dark pixel proves that the image reaches the edge only
  // if it is looked for there.
  EXPECT_GT(x, png.width - 10);

  EXPECT_LT(png.rgb[static_cast<std::size_t>(y) * png.width + x] & 0xFF, 128u);
}

}  // namespace
}  // namespace kxv::test
