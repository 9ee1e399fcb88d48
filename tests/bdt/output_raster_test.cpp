// The per-page formats: a PNG or an SVG file for every page.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bdt/output.h"
#include "tests/bdt/output_driver.h"
#include "tests/bdt/output_tools.h"

namespace kxv::test {
namespace {

struct Drawn {
  std::vector<std::string> files;
  std::vector<uint32_t> asked;  // the page numbers page_path was asked for
};

Drawn DrawPerPage(bdt::OutputFormat format, const ScratchDir& dir, double width,
                  double height, double dpi, std::size_t pages) {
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
  EXPECT_NE(sink, nullptr) << error;
  if (!sink) return drawn;
  {
    OutputDriver d(sink.get());
    d.BindFonts();
    std::vector<std::u16string> text;
    for (std::size_t i = 0; i < pages; ++i) {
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
    EXPECT_EQ(drawn.asked, (std::vector<uint32_t>{0, 1, 2}));
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(drawn.files[i], dir.File("page-" + std::to_string(i + 1)));
      const auto size = PngSize(drawn.files[i]);
      ASSERT_TRUE(size) << drawn.files[i];
      EXPECT_EQ(size->first, std::lround(c.width * c.dpi / 72));
      EXPECT_EQ(size->second, std::lround(c.height * c.dpi / 72));
    }
  }
}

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
