// kxview info, run as a user would, on the bundled samples.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using nlohmann::json;

// The byte positions just after the n-th occurrences of `c`, n from 1.
std::vector<uint32_t> After(const std::string& bytes, char c, const std::vector<int>& nths) {
  std::vector<uint32_t> out;
  for (int nth : nths) {
    int seen = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == c && ++seen == nth) {
        out.push_back(static_cast<uint32_t>(i + 1));
        break;
      }
    }
  }
  return out;
}

json InfoJson(const std::vector<std::string>& args) {
  std::vector<std::string> all{"info", "--json"};
  all.insert(all.end(), args.begin(), args.end());
  const RunResult run = RunKxview(all);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return json::parse(run.out);
}

struct PageRow {
  uint32_t cpi;
  uint32_t emphasis;
  int32_t line_spacing;
  int32_t lines_per_page;
};

TEST(KxviewInfo, ReportShowsThePrinterStateOfEveryPage) {
  const std::string path = Sample("report.prn");
  const std::string bytes = ReadFile(path);
  const json info = InfoJson({path});
  EXPECT_EQ(info["file"], path);
  EXPECT_EQ(info["size"], bytes.size());
  EXPECT_EQ(info["bom"], "none");
  EXPECT_EQ(info["code_page"], 1252);  // the ANSI code page of the C locale
  ASSERT_EQ(info["pages"], 4);

  // Two pages end with form feeds; the third is filled by its 20th line,
  // after the form length command at the start of that page.
  const std::vector<uint32_t> ffs = After(bytes, '\x0c', {1, 2});
  const std::size_t third = ffs[1];
  uint32_t fourth = 0;
  int lines = 0;
  for (std::size_t i = third; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && ++lines == 20) {
      fourth = static_cast<uint32_t>(i + 1);
      break;
    }
  }
  const std::vector<uint32_t> starts{0, ffs[0], ffs[1], fourth};
  // Page 1 starts in the defaults, and DC2 sets 10 cpi; page 2 goes
  // condensed, then to 12 cpi with 18/72 inch spacing, and ends emphasised;
  // page 3 ends the emphasis, goes back to 10 cpi and 1/6 inch, and sets a
  // form of 20 lines.
  const PageRow rows[] = {{0, 0, 240, 60}, {10, 0, 240, 60}, {12, 1, 360, 60}, {10, 0, 240, 20}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("page " + std::to_string(k + 1));
    const json& page = info["page_index"][k];
    EXPECT_EQ(page["page"], k + 1);
    EXPECT_EQ(page["start"], starts[k]);
    EXPECT_EQ(page["cpi"], rows[k].cpi);
    EXPECT_EQ(page["emphasis"], rows[k].emphasis != 0);
    EXPECT_EQ(page["line_spacing"], rows[k].line_spacing);
    EXPECT_EQ(page["lines_per_page"], rows[k].lines_per_page);
  }
}

TEST(KxviewInfo, EncodingsOfTheSamples) {
  const struct {
    const char* name;
    const char* sample;
    std::vector<std::string> args;
    const char* bom;
    int code_page;
    int pages;
  } cases[] = {
      {"utf-16 with its mark", "utf16le.txt", {}, "utf-16le", 1202, 2},
      {"utf-8 with its mark", "cjk-utf8.txt", {}, "utf-8", 1208, 2},
      {"code page asked for", "listing437.txt", {"--code-page", "437"}, "none", 437, 2},
      {"a mark wins over the code page asked for",
       "utf16le.txt",
       {"--code-page", "437"},
       "utf-16le",
       1202,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{Sample(c.sample)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const json info = InfoJson(args);
    EXPECT_EQ(info["bom"], c.bom);
    EXPECT_EQ(info["code_page"], c.code_page);
    EXPECT_EQ(info["pages"], c.pages);
    EXPECT_EQ(info["page_index"].size(), static_cast<std::size_t>(c.pages));
  }
}

TEST(KxviewInfo, PageStartsOfAUtf16FileCountBytes) {
  const std::string path = Sample("utf16le.txt");
  const std::string bytes = ReadFile(path);
  const json info = InfoJson({path});
  EXPECT_EQ(info["page_index"][0]["start"], 2);  // after the mark
  // The form feed is the unit 0C 00 at an even position.
  std::size_t ff = 2;
  while (!(bytes[ff] == '\x0c' && bytes[ff + 1] == '\0')) ff += 2;
  EXPECT_EQ(info["page_index"][1]["start"], ff + 2);
}

TEST(KxviewInfo, LayoutSettingsChangeThePages) {
  const std::string listing = Sample("listing437.txt");
  const std::string bytes = ReadFile(listing);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<int> lf_page_ends;  // the line feeds that end pages
    int32_t lines_per_page;
    int32_t line_spacing;
  } cases[] = {
      {"default form of 60 lines", {}, {60}, 60, 240},
      {"form of 30 lines", {"--lines-per-page", "30"}, {30, 60}, 30, 240},
      {"form of 75 lines ends with the file", {"--lines-per-page", "75"}, {75}, 75, 240},
      {"8 lines per inch", {"--lines-per-inch", "8"}, {60}, 60, 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{listing, "--code-page", "437"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const json info = InfoJson(args);
    // A page ends after each of those line feeds; one that fills the page
    // as the last character of the file has no empty page after it.
    std::vector<uint32_t> ends = After(bytes, '\n', c.lf_page_ends);
    if (!ends.empty() && ends.back() == bytes.size()) ends.pop_back();
    ASSERT_EQ(info["pages"], ends.size() + 1);
    for (std::size_t k = 0; k < ends.size(); ++k) {
      EXPECT_EQ(info["page_index"][k + 1]["start"], ends[k]);
    }
    for (const json& page : info["page_index"]) {
      EXPECT_EQ(page["lines_per_page"], c.lines_per_page);
      EXPECT_EQ(page["line_spacing"], c.line_spacing);
    }
  }
}

TEST(KxviewInfo, PointSizeZeroMeansTwelveCharactersPerInch) {
  const json info = InfoJson({Sample("cjk-utf8.txt"), "--point-size", "0"});
  EXPECT_EQ(info["page_index"][0]["cpi"], 12);
  EXPECT_EQ(info["page_index"][1]["cpi"], 12);
}

TEST(KxviewInfo, ReadableFormShowsTheSameFacts) {
  const RunResult run = RunKxview({"info", Sample("report.prn")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("pages:     4\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("no byte-order mark, code page 1252 (windows-1252)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("    4"), std::string::npos);
  EXPECT_NE(run.out.find("12cpi"), std::string::npos) << run.out;
}

TEST(KxviewInfo, EmptyFileIsOnePage) {
  TempDir dir;
  WriteFile(dir / "empty.txt", "");
  const json info = InfoJson({dir / "empty.txt"});
  EXPECT_EQ(info["size"], 0);
  EXPECT_EQ(info["pages"], 1);
  EXPECT_EQ(info["page_index"][0]["start"], 0);
}

}  // namespace
}  // namespace kxv::test
