// ASA carriage control: which files the automatic choice takes for
// listings (and the real texts it must leave alone), and listings read as
// the printer read them, alike in info, the drawing, the text output and
// the search.
#include "viewer/document/carriage_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "viewer/document/file_io.h"

namespace kxv::viewer {
namespace {

using kxv::test::RunKxview;
using kxv::test::RunResult;
using kxv::test::TempDir;
using kxv::test::WriteFile;
using nlohmann::json;

// A listing as a COBOL compiler prints it: `pages` pages, each begun by a
// '1' line with its number, a '0' line, `lines` lines of single spacing,
// a '-' total and a '+' underline of it. `end` ends each line.
std::string CobolListing(int pages, int lines, const std::string& end = "\n") {
  std::string s;
  for (int p = 1; p <= pages; ++p) {
    s += "1PROGRAM LISTING   PAGE " + std::to_string(p) + end;
    s += "0" + end;
    for (int i = 0; i < lines; ++i) {
      s += " " + std::to_string(100000 + p * 1000 + i) + "  MOVE A TO B." + end;
    }
    s += "-TOTAL" + end;
    s += "+_____" + end;
  }
  return s;
}

// A Fortran report of 133 columns: the control, then 132 of text.
std::string FortranReport(int pages) {
  std::string s;
  for (int p = 1; p <= pages; ++p) {
    std::string title = "REPORT PAGE " + std::to_string(p);
    s += "1" + title + std::string(132 - title.size(), '.') + "\n";
    for (int i = 0; i < 40; ++i) {
      std::string row = "ROW " + std::to_string(p * 100 + i);
      s += (i % 10 == 0 ? "0" : " ") + row + std::string(132 - row.size(), '#') + "\n";
    }
  }
  return s;
}

bool ChosenAsa(const std::string& bytes, CarriageControl setting = CarriageControl::kAuto) {
  TempDir dir;
  WriteFile(dir / "f.txt", bytes);
  InputFile file(dir / "f.txt");
  LayoutSettings settings;
  settings.code_page = 1252;
  settings.carriage_control = setting;
  DecideCarriageControl(file, settings);
  return file.asa_carriage_control();
}

TEST(CarriageControl, TheAutomaticChoiceTakesOnlyWhatCanBeNothingButAListing) {
  std::string outline;  // indented text under numbered headings, '1' ones among them
  for (int i = 0; i < 40; ++i) {
    outline += i % 10 == 0 ? std::to_string(i / 10 + 1) + ". Heading\n" : "    text\n";
  }
  std::string digits;  // a data file of binary numbers, one a line
  for (int i = 0; i < 40; ++i) digits += i % 3 == 0 ? "10110\n" : "01001\n";
  std::string with_blank_lines = CobolListing(3, 20);
  for (std::size_t at = 0; (at = with_blank_lines.find("-TOTAL", at)) != std::string::npos;
       at += 8) {
    with_blank_lines.insert(at, "\n\n");
  }
  struct Case {
    const char* name;
    std::string bytes;
    bool asa;
  };
  const Case cases[] = {
      {"a COBOL listing", CobolListing(13, 20), true},
      {"a COBOL listing with CR LF", CobolListing(4, 20, "\r\n"), true},
      {"a Fortran report of 133 columns", FortranReport(5), true},
      {"a listing of one page: '1' does not recur", CobolListing(1, 30), false},
      {"a listing with a form feed", CobolListing(3, 20) + "\f", false},
      {"a listing with empty lines", with_blank_lines, false},
      {"an outline of numbered headings", outline, false},
      {"binary digits, one number a line", digits, false},
      {"too few lines to tell", "1A\n B\n1C\n D\n", false},
      {"plain text", "The quick brown fox\njumps over\nthe lazy dog.\n", false},
      {"an empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChosenAsa(c.bytes), c.asa);
  }
}

TEST(CarriageControl, TheSettingOverridesTheChoice) {
  EXPECT_TRUE(ChosenAsa("plain text\n", CarriageControl::kAsa));
  EXPECT_FALSE(ChosenAsa(CobolListing(13, 20), CarriageControl::kNone));
}

TEST(CarriageControl, RealTextsAreNeverTakenForListings) {
  if (!std::filesystem::exists(KXV_REALDATA_DIR)) {
    GTEST_SKIP() << "no real-data folder at " << KXV_REALDATA_DIR;
  }
  // Every file of these folders: RFCs, man pages, texts in the code pages
  // (and their decoded twins), reports, printer files.
  const char* const folders[] = {"rfc",     "manpages", "codepages", "codepages/decoded_py",
                                 "reports", "escp"};
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KXV_REALDATA_DIR) + "/" + folder)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().filename().string());
      ++files;
      InputFile file(entry.path().string());
      const AsaEvidence e = FindAsaEvidence(file, 1252);
      EXPECT_FALSE(IsAsaListing(e)) << e.controls << " of " << e.lines << " lines";
    }
    EXPECT_GT(files, 0);
  }
}

// The pages of kxview's text output (form feeds end them).
std::vector<std::string> TextPages(const std::string& text) {
  std::vector<std::string> pages(1);
  for (char c : text) {
    if (c == '\f') {
      pages.emplace_back();
    } else {
      pages.back() += c;
    }
  }
  if (pages.back().empty() && pages.size() > 1) pages.pop_back();
  return pages;
}

TEST(KxviewCarriageControl, AListingHasItsPagesInInfoRenderAndSearch) {
  std::string long_page = "1LONG PAGE 1\n";  // 70 lines: the form still ends at 60
  for (int i = 0; i < 69; ++i) long_page += " L" + std::to_string(i) + "\n";
  long_page += "1LONG PAGE 3\n END\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string title;  // each page's first line, its number after it
    int pages;
  };
  const Case cases[] = {
      {"13 pages of a COBOL listing", CobolListing(13, 20), "PROGRAM LISTING   PAGE ", 13},
      {"CR LF lines", CobolListing(3, 10, "\r\n"), "PROGRAM LISTING   PAGE ", 3},
      {"a 133-column Fortran report of 5 pages", FortranReport(5), "REPORT PAGE ", 5},
      {"a page longer than the form", long_page, "LONG PAGE ", 3},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "listing.txt";
    WriteFile(path, c.bytes);

    const RunResult info = RunKxview({"info", path, "--json", "--carriage-control", "asa"});
    ASSERT_EQ(info.status, 0) << info.err;
    const json j = json::parse(info.out);
    EXPECT_EQ(j["carriage_control"], "asa");
    ASSERT_EQ(j["pages"], c.pages);
    // A page that a '1' begins starts right after it.
    std::vector<uint32_t> starts;
    for (std::size_t at = 0; (at = c.bytes.find("\n1", at)) != std::string::npos; ++at) {
      starts.push_back(static_cast<uint32_t>(at + 2));
    }
    uint32_t k = 1;
    for (uint32_t start : starts) {
      while (k < j["page_index"].size() && j["page_index"][k]["start"] < start) ++k;
      ASSERT_LT(k, j["page_index"].size());
      EXPECT_EQ(j["page_index"][k]["start"], start);
    }
    EXPECT_EQ(j["page_index"][0]["start"], 1) << "after the first control";

    const RunResult text =
        RunKxview({"render", path, "--format", "txt", "-o", "-", "--carriage-control", "asa"});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> pages = TextPages(text.out);
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(c.pages));
    for (int p = 1; p <= c.pages; ++p) {
      SCOPED_TRACE(p);
      const std::string& page = pages[p - 1];
      if (page.rfind(c.title, 0) == 0) {
        EXPECT_EQ(page.substr(c.title.size(), std::to_string(p).size()), std::to_string(p));
      } else {
        // Only a page that the form ended begins with a line of its own.
        EXPECT_EQ(c.title, "LONG PAGE ");
        EXPECT_EQ(page.rfind("L59", 0), 0u) << page.substr(0, 20);
      }
      // No line shows its control column.
      EXPECT_EQ(page.find("\n "), std::string::npos);
      EXPECT_EQ(page.find("\n0"), std::string::npos);
      EXPECT_EQ(page.find("\n-"), std::string::npos);
      EXPECT_EQ(page.find("\n+"), std::string::npos);
      EXPECT_EQ(page.find("1PROGRAM"), std::string::npos);
      // Page p drawn alone is page p of the whole.
      const RunResult alone = RunKxview({"render", path, "--format", "txt", "-o", "-", "--pages",
                                         std::to_string(p), "--carriage-control", "asa"});
      ASSERT_EQ(alone.status, 0) << alone.err;
      ASSERT_FALSE(TextPages(alone.out).empty());
      EXPECT_EQ(TextPages(alone.out)[0], page);
    }

    // The search finds each title on its page and never the control.
    const RunResult hits =
        RunKxview({"search", path, c.title, "--all", "--json", "--carriage-control", "asa"});
    ASSERT_EQ(hits.status, 0) << hits.err;
    const json h = json::parse(hits.out);
    std::vector<int> hit_pages;
    for (const json& hit : h["hits"]) hit_pages.push_back(hit["page"].get<int>());
    std::vector<int> title_pages;
    for (int p = 1; p <= c.pages; ++p) {
      if (pages[p - 1].rfind(c.title, 0) == 0) title_pages.push_back(p);
    }
    EXPECT_EQ(hit_pages, title_pages) << hits.out;
    EXPECT_EQ(RunKxview({"search", path, "1" + c.title, "--carriage-control", "asa"}).status, 1);
  }
}

TEST(KxviewCarriageControl, InfoSaysWhichAppliesAndWhy) {
  TempDir dir;
  const std::string listing = dir / "listing.txt";
  WriteFile(listing, CobolListing(13, 20));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string says;  // empty: no carriage line
    int pages;
  };
  const Case cases[] = {
      {"found", {}, "ASA, column 1 moves the paper and is not printed: 312 of 312 lines", 13},
      {"asked for", {"--carriage-control", "asa"}, "(--carriage-control asa)", 13},
      // 312 lines at 60 a page, column 1 printed.
      {"refused", {"--carriage-control", "none"}, "", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"info", listing};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult text = RunKxview(args);
    ASSERT_EQ(text.status, 0) << text.err;
    if (c.says.empty()) {
      EXPECT_EQ(text.out.find("carriage:"), std::string::npos) << text.out;
    } else {
      EXPECT_NE(text.out.find("carriage:  ASA"), std::string::npos) << text.out;
      EXPECT_NE(text.out.find(c.says), std::string::npos) << text.out;
    }
    args.push_back("--json");
    const RunResult js = RunKxview(args);
    ASSERT_EQ(js.status, 0) << js.err;
    const json j = json::parse(js.out);
    EXPECT_EQ(j["pages"], c.pages);
    EXPECT_EQ(j.contains("carriage_control"), !c.says.empty());
    if (!c.says.empty()) {
      EXPECT_NE(j["carriage_control_reason"].get<std::string>().find(c.says), std::string::npos);
    }
  }
}

TEST(KxviewCarriageControl, TheSettingsFileTakesTheKey) {
  TempDir dir;
  const std::string listing = dir / "listing.txt";
  WriteFile(listing, CobolListing(13, 20));
  std::filesystem::create_directories(dir / "home/kxv");
  WriteFile(dir / "home/kxv/kxview.ini", "carriage-control = none\n");
  const RunResult r = RunKxview({"info", listing, "--json"}, {{"KXV_SYSCONFDIR", dir / "etc"},
                                                              {"XDG_CONFIG_HOME", dir / "home"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["pages"], 6);
}

// The US EBCDIC bytes of the ASCII text `s` (letters, digits, blank and
// the few signs used here).
std::string Ebcdic037(const std::string& s) {
  std::string out;
  for (const char c : s) {
    uint8_t b = 0x40;  // blank
    if (c >= 'A' && c <= 'I') b = static_cast<uint8_t>(0xC1 + (c - 'A'));
    if (c >= 'J' && c <= 'R') b = static_cast<uint8_t>(0xD1 + (c - 'J'));
    if (c >= 'S' && c <= 'Z') b = static_cast<uint8_t>(0xE2 + (c - 'S'));
    if (c >= '0' && c <= '9') b = static_cast<uint8_t>(0xF0 + (c - '0'));
    if (c == '-') b = 0x60;
    if (c == '+') b = 0x4E;
    out.push_back(static_cast<char>(b));
  }
  return out;
}

TEST(KxviewCarriageControl, FixedRecordsInEbcdicAreFoundAndPaged) {
  // 5 pages of 31 records of 133 bytes, no line ends.
  constexpr int kRecord = 133;
  std::string bytes;
  for (int p = 1; p <= 5; ++p) {
    for (int r = 0; r < 31; ++r) {
      std::string line =
          r == 0 ? "1REPORT PAGE " + std::to_string(p)
                 : (r % 10 == 1 ? "0" : " ") + std::string("ROW ") + std::to_string(p * 100 + r);
      line.resize(kRecord, ' ');
      bytes += Ebcdic037(line);
    }
  }
  TempDir dir;
  const std::string path = dir / "report.ebc";
  WriteFile(path, bytes);
  const std::vector<std::string> layout{"--record-length", "133", "--code-page", "37"};
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 2, layout.begin(), layout.end());
    return RunKxview(args);
  };
  const RunResult info = run({"info", path, "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  const json j = json::parse(info.out);
  EXPECT_EQ(j["carriage_control"], "asa") << "found by itself";
  ASSERT_EQ(j["pages"], 5);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // Right after the '1' of the page's first record, a position of the file.
    EXPECT_EQ(j["page_index"][k]["start"], k * 31 * kRecord + 1);
    EXPECT_EQ(j["page_index"][k]["ended"], k < 4 ? "carriage control" : "end of file");
  }
  const RunResult text = run({"render", path, "--format", "txt", "-o", "-"});
  ASSERT_EQ(text.status, 0) << text.err;
  // The records' lines without their blank padding: '0' gave a blank line.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.out.size() && lines.size() < 3;) {
    std::size_t end = text.out.find('\n', at);
    if (end == std::string::npos) end = text.out.size();
    std::string line = text.out.substr(at, end - at);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    at = end + 1;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"REPORT PAGE 1", "", "ROW 101"}));
  EXPECT_EQ(text.out.find("1REPORT"), std::string::npos);
  const RunResult hit = run({"search", path, "REPORT PAGE 4"});
  EXPECT_EQ(hit.status, 0) << hit.err;
  EXPECT_NE(hit.out.find("page 4, byte " + std::to_string(3 * 31 * kRecord + 1)), std::string::npos)
      << hit.out;
}

}  // namespace
}  // namespace kxv::viewer
