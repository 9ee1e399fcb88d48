// Real files printed to disk by programs that spoke ESC/P: the invoice with
// its logo, whose second sheet comes from the form's length; a test file
// that switches the national sets before nearly every letter; scope
// hard-copies that are bit images alone. None of their commands' bytes is
// drawn as text, and the text output holds only text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using json = nlohmann::json;

std::string RealData(const std::string& name) { return std::string(KXV_REALDATA_DIR) + "/" + name; }

#define REQUIRE_REALDATA()                                         \
  if (!std::filesystem::exists(KXV_REALDATA_DIR)) {                \
    GTEST_SKIP() << "no real-data folder at " << KXV_REALDATA_DIR; \
  }

const char* const kInvoice = "escp/escapy__test_Graphics_invoice.CP850.prn";

std::vector<std::string> PagesOf(const std::string& text) {
  std::vector<std::string> pages(1);
  for (const char c : text) {
    if (c == '\f') {
      pages.emplace_back();
    } else {
      pages.back().push_back(c);
    }
  }
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

// The text output is text: no control code but the line and page ends,
// and no line longer than the widest the printer prints (136 condensed).
void ExpectOnlyText(const std::string& text) {
  std::size_t column = 0;
  for (const char c : text) {
    if (c == '\n' || c == '\f') {
      column = 0;
      continue;
    }
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        << "a control code " << static_cast<int>(c);
    // A character's first byte alone counts a column.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    ASSERT_LE(column, 136u) << "a line of command bytes";
  }
}

TEST(KxviewEscp, TheInvoiceHasTwoSheetsAndItsLogo) {
  REQUIRE_REALDATA();
  const std::string path = RealData(kInvoice);
  const RunResult info = RunKxview({"info", "--json", path, "-q"});
  ASSERT_EQ(info.status, 0) << info.err;
  const json j = json::parse(info.out);
  EXPECT_EQ(j["pages"], 2);
  EXPECT_EQ(j["emulation"], "escp");

  // Each "Blatt" on its own sheet, found there by the search.
  for (const auto& [text, page] : {std::pair{"Blatt   1", 1}, std::pair{"Blatt   2", 2}}) {
    const RunResult found = RunKxview({"search", "--json", path, text, "-q"});
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(json::parse(found.out)["page"], page) << text;
  }

  const RunResult txt =
      RunKxview({"render", path, "--code-page", "850", "--format", "txt", "-o", "-", "-q"});
  ASSERT_EQ(txt.status, 0) << txt.err;
  const std::vector<std::string> pages = PagesOf(txt.out);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("Rechnung Nr. REI12345"), std::string::npos);
  EXPECT_NE(pages[1].find("Blatt   2"), std::string::npos);
  EXPECT_NE(pages[1].find("0879.35"), std::string::npos) << "the total on the second sheet";
  ExpectOnlyText(txt.out);

  // The logo's 22 strips, each an image on the second sheet.
  TempDir dir;
  const std::string pdf = dir / "invoice.pdf";
  const RunResult drawn = RunKxview({"render", path, "-o", pdf, "-q"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  if (std::system("pdfimages -v >/dev/null 2>&1") == 0) {
    const std::string list = Capture("pdfimages -list '" + pdf + "'");
    std::istringstream in(list);
    std::string line;
    int images = 0, on_second = 0;
    for (int n = 0; std::getline(in, line); ++n) {
      if (n < 2 || line.empty()) continue;
      ++images;
      std::istringstream row(line);
      int page = 0;
      row >> page;
      if (page == 2) ++on_second;
    }
    EXPECT_EQ(images, 22) << list;
    EXPECT_EQ(on_second, 22);
  }
}

TEST(KxviewEscp, TheIbmPrinterStillReadsTheInvoiceAsItDid) {
  REQUIRE_REALDATA();
  const RunResult info =
      RunKxview({"info", "--json", RealData(kInvoice), "--emulation", "ibm", "-q"});
  ASSERT_EQ(info.status, 0) << info.err;
  const json j = json::parse(info.out);
  EXPECT_FALSE(j.contains("emulation"));
  EXPECT_EQ(j["page_index"][0]["lines_per_page"], 60);
}

TEST(KxviewEscp, NationalSetsAndBitImagesAreNoText) {
  REQUIRE_REALDATA();
  const struct {
    const char* file;
    const char* holds;  // a text its output holds, empty: none at all
  } cases[] = {
      // "Lié à" is printed as L i ESC R 1 { ESC R 0 ... ESC R 1 @.
      {"escp/ESCParser_FX80__tst.tst", "Li\xC3\xA9 \xC3\xA0 : CAPS"},
      {"escp/escapy__TDS420A_epson_9_24_c_page4_patched.prn", ""},
      {"escp/dosprint__pmmain_000.prt", ""},
      {"escp/escapy__escp2_1.prn", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult txt =
        RunKxview({"render", RealData(c.file), "--format", "txt", "-o", "-", "-q"});
    ASSERT_EQ(txt.status, 0) << txt.err;
    if (*c.holds != 0) {
      EXPECT_NE(txt.out.find(c.holds), std::string::npos);
    }
    // The FX-80 file's first line holds BS ACK SOH SOH ( ( ENQ HT, codes
    // that no printer command consumes: they stay text.
    std::string text = txt.out;
    if (text.rfind("\x06\x01\x01", 0) == 0) text.erase(0, text.find('\n'));
    ExpectOnlyText(text);
  }
  // The scope's hard-copy is images alone.
  const RunResult scope =
      RunKxview({"render", RealData("escp/escapy__TDS420A_epson_9_24_c_page4_patched.prn"),
                 "--format", "txt", "-o", "-", "-q"});
  ASSERT_EQ(scope.status, 0) << scope.err;
  EXPECT_EQ(scope.out.find_first_not_of("\n\f"), std::string::npos);
}

}  // namespace
}  // namespace kxv::test
