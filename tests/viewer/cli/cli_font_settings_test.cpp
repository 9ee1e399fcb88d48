// kxview's font settings, seen in what it draws: the faces a PDF embeds
// (pdffonts) and the boxes of its words (pdftotext -bbox).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

// "Hello" and two ideographs, in UTF-8 with its mark, so that the code
// page is the same whatever the settings.
const char kMixedText[] = "\xEF\xBB\xBFHello \xE4\xB8\xAD\xE6\x96\x87\n";

// Renders kMixedText to a PDF with `args`; the PDF's path, or empty.
std::string RenderPdf(const TempDir& dir, const std::string& name,
                      const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {}) {
  WriteFile(dir / "mixed.txt", kMixedText);
  std::vector<std::string> all{"render", dir / "mixed.txt", "-q", "-o", dir / name};
  all.insert(all.end(), args.begin(), args.end());
  const RunResult run = RunKxview(all, env);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.status == 0 ? dir / name : std::string();
}

struct Box {
  double x_min, y_min, x_max, y_max;
  double width() const { return x_max - x_min; }
  double height() const { return y_max - y_min; }
};

// The box of the first word `word` on page 1.
std::optional<Box> WordBox(const std::string& pdf, const std::string& word) {
  const std::string xml = Capture("pdftotext -bbox -f 1 -l 1 '" + pdf + "' - 2>&1");
  const std::size_t end = xml.find("\">" + word + "</word>");
  const std::size_t start = xml.rfind("<word ", end);
  if (end == std::string::npos || start == std::string::npos) {
    ADD_FAILURE() << "no word " << word << " in\n" << xml;
    return std::nullopt;
  }
  const std::string tag = xml.substr(start, end - start);
  const auto value = [&tag](const char* attr) {
    const std::size_t at = tag.find(std::string(attr) + "=\"");
    return at == std::string::npos ? 0.0 : std::stod(tag.substr(at + std::string(attr).size() + 2));
  };
  return Box{value("xMin"), value("yMin"), value("xMax"), value("yMax")};
}

TEST(KxviewFontSettings, FaceFollowsFontIdCountryNameAndLocale) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* face;                 // as pdffonts names it after the subset tag
    std::vector<const char*> absent;  // faces that must not be drawn
  };
  const std::vector<const char*> kOtherThanJp = {"CJKkr", "CJKsc", "CJKtc"};
  const Row rows[] = {
      {"no setting, C locale", {}, {}, "DejaVuSansMono ", {"MonoCJK"}},
      {"country 81", {"--country", "81"}, {}, "NotoSansMonoCJKjp-", kOtherThanJp},
      {"country 82", {"--country", "82"}, {}, "NotoSansMonoCJKkr-", {"CJKjp", "DejaVu"}},
      {"country 86", {"--country", "86"}, {}, "NotoSansMonoCJKsc-", {"CJKjp", "DejaVu"}},
      {"country 88", {"--country", "88"}, {}, "NotoSansMonoCJKtc-", {"CJKjp", "DejaVu"}},
      {"font id 54327", {"--font-id", "54327"}, {}, "NotoSansMonoCJKsc-", {"CJKjp", "DejaVu"}},
      {"font id 53559 over country 86",
       {"--font-id", "53559", "--country", "86"},
       {},
       "NotoSansMonoCJKkr-",
       {"CJKjp", "CJKsc", "DejaVu"}},
      {"font id 416 over a Korean locale",
       {"--font-id", "416"},
       {{"LC_ALL", "ko_KR.UTF-8"}},
       "DejaVuSansMono ",
       {"CJKjp"}},
      {"Korean locale", {}, {{"LC_ALL", "ko_KR.UTF-8"}}, "NotoSansMonoCJKkr-", {"CJKjp"}},
      {"font name over country 86",
       {"--font-name", "DejaVu Serif", "--country", "86"},
       {},
       "DejaVuSerif",
       {"DejaVuSansMono", "CJKjp"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    const std::string pdf = RenderPdf(dir, "out.pdf", r.args, r.env);
    ASSERT_FALSE(pdf.empty());
    const std::string fonts = Capture("pdffonts '" + pdf + "' 2>&1");
    EXPECT_NE(fonts.find(std::string("+") + r.face), std::string::npos) << fonts;
    for (const char* face : r.absent) {
      EXPECT_EQ(fonts.find(face), std::string::npos) << face << " in\n" << fonts;
    }
  }
}

TEST(KxviewFontSettings, PointSizeScalesTheText) {
  TempDir dir;
  const std::string reference = RenderPdf(dir, "10.pdf", {"--point-size", "10"});
  ASSERT_FALSE(reference.empty());
  const std::optional<Box> base = WordBox(reference, "Hello");
  ASSERT_TRUE(base);
  for (const int size : {6, 20, 36}) {
    SCOPED_TRACE("point size " + std::to_string(size));
    const std::string pdf =
        RenderPdf(dir, std::to_string(size) + ".pdf", {"--point-size", std::to_string(size)});
    ASSERT_FALSE(pdf.empty());
    const std::optional<Box> box = WordBox(pdf, "Hello");
    ASSERT_TRUE(box);
    const double ratio = size / 10.0;
    EXPECT_NEAR(box->width(), base->width() * ratio, 0.02 * box->width());
    EXPECT_NEAR(box->height(), base->height() * ratio, 0.02 * box->height());
    // The line still begins at the left margin, half an inch in.
    EXPECT_NEAR(box->x_min, 36.0, 0.5);
  }
}

TEST(KxviewFontSettings, PointSizeZeroSelectsTwelveCharactersPerInch) {
  TempDir dir;
  const std::string pdf = RenderPdf(dir, "0.pdf", {"--point-size", "0"});
  ASSERT_FALSE(pdf.empty());
  const std::optional<Box> box = WordBox(pdf, "Hello");
  ASSERT_TRUE(box);
  // Five characters of a twelfth of an inch each.
  EXPECT_NEAR(box->width(), 5 * 6.0, 0.3);
}

}  // namespace
}  // namespace kxv::test
