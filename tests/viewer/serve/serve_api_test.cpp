// The server's JSON interface through an HTTP client: each answer, each
// refusal and its status, and the answers compared with what kxview's own
// commands give for the same file.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "tests/viewer/serve/serve_fixture.h"
#include "viewer/document/document.h"
#include "viewer/document/file_io.h"

namespace kxv::test {
namespace {

using kxv::viewer::serve::ViewSettings;
using nlohmann::json;

// A page per entry, with "needle" on the pages that `needles` names (from
// 1), "Needle" on page 10 and "café" (code page 1252) on page 5.
const std::set<int> kNeedles = {3, 7, 8};
constexpr int kPages = 12;

std::string NeedleDocument() {
  std::string doc;
  for (int k = 1; k <= kPages; ++k) {
    doc += "page " + std::to_string(k) + " of the test\n";
    if (kNeedles.count(k) != 0) doc += "a needle in the hay\n";
    if (k == 10) doc += "Needle at the start\n";
    if (k == 5) doc += "caf\xe9 au lait\n";
    if (k < kPages) doc += "\f";
  }
  return doc;
}

ViewSettings Cp1252() {
  ViewSettings v;
  v.layout.code_page = 1252;
  return v;
}

class ServeApiTest : public ::testing::Test {
 protected:
  ServeApiTest() {
    WriteFile(dir_ / "needles.txt", NeedleDocument());
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\n";
    WriteFile(dir_ / "lines.txt", lines);
    serve_ = std::make_unique<ServeFixture>(
        std::vector<std::string>{dir_ / "needles.txt", Sample("report.prn"), dir_ / "lines.txt"},
        kxv::viewer::serve::ServerOptions{}, Cp1252());
  }

  TempDir dir_;
  std::unique_ptr<ServeFixture> serve_;
};

TEST_F(ServeApiTest, DocumentsAreTheFilesInTheirOrderWithThePagesOfTheirScan) {
  const json j = serve_->Json("/api/docs");
  ASSERT_EQ(j["documents"].size(), 3u);
  EXPECT_EQ(j["documents"][0]["name"], "needles.txt");
  EXPECT_EQ(j["documents"][0]["pages"], kPages);
  EXPECT_EQ(j["documents"][1]["name"], "report.prn");
  // The sample's pages as the filter finds them in a session of our own.
  kxv::viewer::InputFile file(Sample("report.prn"));
  kxv::Document session(file, Cp1252().layout, nullptr);
  EXPECT_EQ(j["documents"][1]["pages"], session.page_count());
  EXPECT_EQ(j["documents"][1]["changed"], false);
  const json info = serve_->Json("/api/docs/2");
  EXPECT_EQ(info["size"], file.size());
  EXPECT_EQ(info["page_width_pt"], 612.0);
  EXPECT_EQ(info["settings"]["paper"], "letter");
}

TEST_F(ServeApiTest, IndexIsPagedAndHoldsTheScansRecords) {
  kxv::viewer::InputFile file(dir_ / "needles.txt");
  kxv::Document session(file, Cp1252().layout, nullptr);
  const json j = serve_->Json("/api/docs/1/index?from=4&count=3");
  EXPECT_EQ(j["pages_total"], kPages);
  ASSERT_EQ(j["pages"].size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(j["pages"][k]["page"], 4 + k);
    EXPECT_EQ(j["pages"][k]["start"], session.Record(3 + k).position);
  }
  // The last span is cut at the end.
  EXPECT_EQ(serve_->Json("/api/docs/1/index?from=11&count=100")["pages"].size(), 2u);
}

TEST_F(ServeApiTest, PagesAreTheSvgAndPngThatRenderWrites) {
  TempDir out;
  const RunResult svg = RunKxview({"render", "--code-page", "1252", Sample("report.prn"), "--pages",
                                   "2", "--format", "svg", "-o", out / "r.svg", "-q"});
  ASSERT_EQ(svg.status, 0) << svg.err;
  auto res = serve_->client().Get("/api/docs/2/pages/2.svg");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_EQ(res->body, ReadFile(out / "r-0002.svg"));

  const RunResult png =
      RunKxview({"render", "--code-page", "1252", Sample("report.prn"), "--pages", "3", "--format",
                 "png", "--dpi", "40", "-o", out / "r.png", "-q"});
  ASSERT_EQ(png.status, 0) << png.err;
  res = serve_->client().Get("/api/docs/2/pages/3.png?dpi=40");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(res->body, ReadFile(out / "r-0003.png"));
  // Asked again, from the cache, the same.
  EXPECT_EQ(serve_->client().Get("/api/docs/2/pages/3.png?dpi=40")->body, res->body);
}

// Every run's text, without the blanks, is the page's text as render's
// txt output has it.
std::string WithoutBlanks(std::string s) {
  s.erase(
      std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\n' || c == '\f'; }),
      s.end());
  return s;
}

TEST_F(ServeApiTest, TextRunsHoldThePagesTextOnTheLinesOfItsGrid) {
  TempDir out;
  const RunResult txt = RunKxview({"render", "--code-page", "1252", Sample("report.prn"), "--pages",
                                   "1", "--format", "txt", "-o", out / "r.txt", "-q"});
  ASSERT_EQ(txt.status, 0) << txt.err;
  const json j = serve_->Json("/api/docs/2/pages/1/text");
  std::string joined;
  double last_top = -1;
  for (const json& r : j["runs"]) {
    joined += r["text"].get<std::string>();
    EXPECT_GE(r["top"].get<double>(), last_top) << "lines go down the page";
    last_top = r["top"].get<double>();
    EXPECT_GT(r["width"].get<double>(), 0);
  }
  EXPECT_EQ(WithoutBlanks(joined), WithoutBlanks(ReadFile(out / "r.txt")));
}

// A page too wide for the paper is drawn smaller; its text layer is set
// at the same scale, so every run lies on the paper, and a tab moves the
// run after it to the next stop of the grid.
TEST_F(ServeApiTest, TextOfAPageDrawnSmallerLiesOnThePaperAtItsScale) {
  TempDir dir;
  WriteFile(dir / "wide.txt", "ab\tcd\n" + std::string(200, 'w') + "\n");
  ServeFixture wide({dir / "wide.txt"}, kxv::viewer::serve::ServerOptions{}, Cp1252());
  const double page_width = wide.Json("/api/docs/1")["page_width_pt"].get<double>();
  const json j = wide.Json("/api/docs/1/pages/1/text");
  ASSERT_GE(j["runs"].size(), 3u);
  double cell = 0;
  double ab_x = 0;
  double cd_x = 0;
  for (const json& r : j["runs"]) {
    const std::string text = r["text"];
    EXPECT_LE(r["x"].get<double>() + r["width"].get<double>(), page_width + 0.01) << text;
    if (text == "ab") ab_x = r["x"].get<double>(), cell = r["width"].get<double>() / 2;
    if (text == "cd") cd_x = r["x"].get<double>();
  }
  ASSERT_GT(cell, 0);
  // At 10 cpi a cell is 7.2 pt; smaller here, as the page is.
  EXPECT_LT(cell, 7.2 * 0.9);
  EXPECT_NEAR(cd_x - ab_x, 8 * cell, 0.02);
}

// Without a code page asked for, the file's bytes choose it, as render's
// do: UTF-8 without a mark is read as UTF-8, and its text found.
TEST_F(ServeApiTest, AFileWithoutAMarkIsReadInTheCodePageItsBytesShow) {
  TempDir dir;
  WriteFile(dir / "utf8.txt", "\xe5\x90\x8d\xe5\x89\x8d: caf\xc3\xa9\n");
  ServeFixture plain({dir / "utf8.txt"});
  const json j = plain.Json("/api/docs/1/pages/1/text");
  ASSERT_EQ(j["runs"].size(), 1u);
  EXPECT_EQ(j["runs"][0]["text"], "\xe5\x90\x8d\xe5\x89\x8d: caf\xc3\xa9");
  const json hits = plain.Json("/api/docs/1/pages/1/hits?text=caf%C3%A9");
  EXPECT_EQ(hits["hits"].size(), 1u);
}

// The box of a hit stands where its characters stand in the run of its
// line: as many cells from the run's start as characters come before it.
TEST_F(ServeApiTest, HitBoxesStandOverTheHitsCharacters) {
  const json text = serve_->Json("/api/docs/1/pages/3/text");
  const json hits = serve_->Json("/api/docs/1/pages/3/hits?text=needle");
  ASSERT_EQ(hits["hits"].size(), 1u);
  const json& hit = hits["hits"][0];
  EXPECT_EQ(hit["text"], "needle");
  bool checked = false;
  for (const json& r : text["runs"]) {
    const std::string line = r["text"];
    const std::size_t col = line.find("needle");
    if (col == std::string::npos) continue;
    const double cell = r["width"].get<double>() / static_cast<double>(line.size());
    EXPECT_NEAR(hit["x"].get<double>(), r["x"].get<double>() + col * cell, 0.02);
    EXPECT_NEAR(hit["width"].get<double>(), 6 * cell, 0.02);
    EXPECT_NEAR(hit["top"].get<double>(), r["top"].get<double>(), 0.01);
    checked = true;
  }
  EXPECT_TRUE(checked) << "no run holds the hit";
  EXPECT_TRUE(serve_->Json("/api/docs/1/pages/4/hits?text=needle")["hits"].empty());
}

TEST_F(ServeApiTest, FindWalksForwardAndBackFromAPage) {
  struct Case {
    const char* name;
    const char* query;
    int expected;  // 0: none
  } cases[] = {
      {"next from the first page", "text=needle&from=1", 3},
      {"next from a page with a hit", "text=needle&from=3", 3},
      {"next past a hit", "text=needle&from=4", 7},
      {"next on the following page", "text=needle&from=8", 8},
      {"next ignores case by default", "text=needle&from=9", 10},
      {"next with the case matched", "text=needle&from=9&match_case=1", 0},
      {"next from the last page", "text=needle&from=12", 0},
      {"previous from a page after the last hit", "text=needle&from=12&direction=previous", 10},
      {"previous from a page with a hit", "text=needle&from=8&direction=previous", 7},
      {"previous skips pages without one", "text=needle&from=7&direction=previous", 3},
      {"previous from the first hit", "text=needle&from=3&direction=previous", 0},
      {"accents matter by default", "text=cafe&from=1", 0},
      {"accents ignored", "text=cafe&from=1&ignore_accents=1", 5},
      {"accented text", "text=caf%C3%A9&from=1", 5},
      {"absent text", "text=haystack&from=1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    const json j = serve_->Json(std::string("/api/docs/1/find?") + c.query, &status);
    EXPECT_EQ(status, 200) << j.dump();
    EXPECT_EQ(j["found"], c.expected != 0);
    if (c.expected != 0) {
      EXPECT_EQ(j["page"], c.expected);
    }
  }
}

TEST_F(ServeApiTest, RefusalsAreJsonWithTheirStatus) {
  const std::string long_text(300, 'a');
  struct Case {
    const char* name;
    std::string path;
    int status;
  } cases[] = {
      {"page 0", "/api/docs/1/pages/0.svg", 400},
      {"page past the end", "/api/docs/1/pages/13.svg", 400},
      {"page not a number", "/api/docs/1/pages/x.svg", 400},
      {"text of a page past the end", "/api/docs/1/pages/99/text", 400},
      {"resolution too high", "/api/docs/1/pages/1.png?dpi=5000", 400},
      {"no such document", "/api/docs/4", 404},
      {"document 0", "/api/docs/0/pages/1.svg", 404},
      {"search text empty", "/api/docs/1/find?text=", 400},
      {"search text too long", "/api/docs/1/find?text=" + long_text, 400},
      {"search text not UTF-8", "/api/docs/1/find?text=%FF", 400},
      {"search from past the end", "/api/docs/1/find?text=a&from=13", 400},
      {"search direction", "/api/docs/1/find?text=a&direction=up", 400},
      {"hits without a text", "/api/docs/1/pages/1/hits", 400},
      {"index count", "/api/docs/1/index?count=5000", 400},
      {"PDF range backwards", "/api/docs/1/pdf?pages=5-2", 400},
      {"PDF range past the end", "/api/docs/1/pdf?pages=10-20", 400},
      {"PDF range not a range", "/api/docs/1/pdf?pages=abc", 400},
      {"stale generation", "/api/docs/1/pages/1.svg?g=7", 409},
      {"nothing there", "/api/nothing", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    const json j = serve_->Json(c.path, &status);
    EXPECT_EQ(status, c.status);
    ASSERT_TRUE(j.is_object());
    EXPECT_TRUE(j["error"].is_string() && !j["error"].get<std::string>().empty()) << j.dump();
  }
}

TEST_F(ServeApiTest, PdfOfARangeHasItsPages) {
  TempDir out;
  struct Case {
    const char* name;
    const char* query;
    int pages;
    const char* labels;  // the page labels qpdf reads: none, or the first's number
  } cases[] = {{"whole", "", kPages, "[]"},
               {"range", "?pages=2-5", 4, R"([{"index":0,"label":{"/S":"/D","/St":2}}])"},
               {"one page", "?pages=12", 1, R"([{"index":0,"label":{"/S":"/D","/St":12}}])"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = serve_->client().Get(std::string("/api/docs/1/pdf") + c.query);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/pdf");
    EXPECT_NE(res->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
    WriteFile(out / "d.pdf", res->body);
    const std::string info = out / "info.txt";
    ASSERT_EQ(std::system(("pdfinfo " + out / "d.pdf" + " > " + info).c_str()), 0);
    EXPECT_NE(ReadFile(info).find("Pages:           " + std::to_string(c.pages) + "\n"),
              std::string::npos);
    if (Capture("command -v qpdf").empty()) continue;
    const nlohmann::json labels = nlohmann::json::parse(
        Capture("qpdf --json=2 --json-key=pagelabels " + out / "d.pdf"))["pagelabels"];
    EXPECT_EQ(labels.dump(), c.labels);
  }
}

TEST_F(ServeApiTest, SettingsScanAgainAndKeepTheReaderAtTheByte) {
  kxv::viewer::InputFile file(dir_ / "lines.txt");
  ViewSettings eighteen = Cp1252();
  eighteen.layout.lines_per_page = 18;
  kxv::Document expected(file, eighteen.layout, nullptr);
  ASSERT_GT(expected.page_count(), 4u) << "the fixture must make more pages";
  const uint32_t byte = expected.Record(expected.page_count() - 2).position + 1;

  int status = 0;
  const json j =
      serve_->PostJson("/api/docs/3/settings",
                       nlohmann::json({{"lines_per_page", 18}, {"byte", byte}}).dump(), &status);
  ASSERT_EQ(status, 200) << j.dump();
  EXPECT_EQ(j["pages"], expected.page_count());
  EXPECT_EQ(j["generation"], 2);
  EXPECT_EQ(j["page"], expected.page_count() - 1);
  EXPECT_EQ(j["settings"]["lines_per_page"], 18);
  // Pages of the old scan are refused, those of the new one drawn.
  EXPECT_EQ(serve_->client().Get("/api/docs/3/pages/1.svg?g=1")->status, 409);
  EXPECT_EQ(serve_->client().Get("/api/docs/3/pages/5.svg?g=2")->status, 200);

  const json paper =
      serve_->PostJson("/api/docs/3/settings", R"({"paper": "a4", "landscape": true})", &status);
  ASSERT_EQ(status, 200) << paper.dump();
  EXPECT_NEAR(paper["page_width_pt"].get<double>(), 841.89, 0.1);
  EXPECT_EQ(paper["pages"], expected.page_count()) << "the other settings stay";
}

TEST_F(ServeApiTest, BadSettingsAreRefusedAndTheDocumentStays) {
  struct Case {
    const char* name;
    const char* body;
  } cases[] = {
      {"not JSON", "lines_per_page=5"},
      {"not an object", "[1, 2]"},
      {"lines per inch too high", R"({"lines_per_inch": 5000})"},
      {"negative", R"({"lines_per_page": -1})"},
      {"text for a number", R"({"point_size": "ten"})"},
      {"code page not offered", R"({"code_page": 1})"},
      {"paper unknown", R"({"paper": "napkin"})"},
      {"landscape not a flag", R"({"landscape": "yes"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    const json j = serve_->PostJson("/api/docs/1/settings", c.body, &status);
    EXPECT_EQ(status, 400);
    EXPECT_TRUE(j["error"].is_string());
  }
  const json info = serve_->Json("/api/docs/1");
  EXPECT_EQ(info["generation"], 1);
  EXPECT_EQ(info["pages"], kPages);
}

TEST_F(ServeApiTest, CodePagesAreTheOfferedList) {
  const json j = serve_->Json("/api/code-pages");
  bool has_1252 = false;
  for (const json& c : j["code_pages"]) has_1252 |= c["code_page"] == 1252;
  EXPECT_TRUE(has_1252);
}

TEST(ServeCountTest, HitsAreCountedPageByPageFromWhereTheWalkGoesOn) {
  TempDir dir;
  const std::string path = dir / "count.txt";
  WriteFile(path, "a hay, a hay\nhay\fnone\fone hay\f");
  ServeFixture serve({path});
  struct Case {
    const char* name;
    std::string query;
    int from;
    nlohmann::json pages;
  } cases[] = {
      {"from the start", "text=hay", 1, {{1, 3}, {3, 1}}},
      {"from a page without", "text=hay", 2, {{3, 1}}},
      {"from the last", "text=hay", 3, {{3, 1}}},
      {"match case", "text=HAY&match_case=1", 1, nlohmann::json::array()},
      {"ignoring case", "text=HAY", 1, {{1, 3}, {3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A walk cut short by its time goes on from where it stopped.
    nlohmann::json pages = nlohmann::json::array();
    int from = c.from;
    for (int request = 0; request < 10; ++request) {
      int status = 0;
      const nlohmann::json j =
          serve.Json(fmt::format("/api/docs/1/count?{}&from={}", c.query, from), &status);
      ASSERT_EQ(status, 200) << j.dump();
      for (const auto& p : j["pages"]) pages.push_back(p);
      if (j["next"].is_null()) break;
      from = j["next"].get<int>();
    }
    EXPECT_EQ(pages, c.pages);
  }
  int status = 0;
  serve.Json("/api/docs/1/count?text=", &status);
  EXPECT_EQ(status, 400);
}

TEST(ServeWholeWordsTest, HitsInsideLongerWordsAreLeftOut) {
  TempDir dir;
  const std::string path = dir / "words.txt";
  WriteFile(path, "haystack hay\fhaystacks\fthe hay.\f_hay hay2\f");
  ServeFixture serve({path});
  struct Case {
    const char* name;
    std::string path;
    std::string field;
    nlohmann::json expected;
  } cases[] = {
      {"next from the start", "find?text=hay&whole_words=1&from=1", "page", 1},
      {"next past a page of longer words", "find?text=hay&whole_words=1&from=2", "page", 3},
      {"none after", "find?text=hay&whole_words=1&from=4", "found", false},
      {"previous past a page of longer words",
       "find?text=hay&whole_words=1&from=3&direction=previous", "page", 1},
      {"any, next", "find?text=hay&from=2", "page", 2},
      {"the count", "count?text=hay&whole_words=1", "pages", {{1, 1}, {3, 1}}},
      {"the count of any", "count?text=hay", "pages", {{1, 2}, {2, 1}, {3, 1}, {4, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    nlohmann::json j = serve.Json("/api/docs/1/" + c.path, &status);
    ASSERT_EQ(status, 200) << j.dump();
    // A count cut short by its time (a loaded machine) goes on from where
    // it stopped; its pages are the pages of all its answers.
    for (int more = 0; c.field == "pages" && !j["next"].is_null() && more < 10; ++more) {
      nlohmann::json rest =
          serve.Json(fmt::format("/api/docs/1/{}&from={}", c.path, j["next"].get<int>()), &status);
      ASSERT_EQ(status, 200) << rest.dump();
      for (const auto& p : rest["pages"]) j["pages"].push_back(p);
      j["next"] = rest["next"];
    }
    EXPECT_EQ(j[c.field], c.expected) << j.dump();
  }
  const nlohmann::json hits = serve.Json("/api/docs/1/pages/1/hits?text=hay&whole_words=1");
  ASSERT_EQ(hits["hits"].size(), 1u);
}

}  // namespace
}  // namespace kxv::test
