// kxview search with the proof of absence from the file's bytes and
// without it (KXV_SEARCH_PRECHECK=0): the same output and exit status.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using Env = std::map<std::string, std::string>;

// `env` with the proof of absence on or off.
Env With(Env env, bool precheck) {
  env["KXV_SEARCH_PRECHECK"] = precheck ? "" : "0";
  return env;
}

TEST(KxviewSearchPrecheck, AnswersAsTheFiltersSearch) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    Env env = {};
  } cases[] = {
      {"absent", {Sample("report.prn"), "zebra"}, 1},
      {"absent, json", {Sample("report.prn"), "zebra", "--json"}, 1},
      {"absent, all", {Sample("report.prn"), "zebra", "--all"}, 1},
      {"absent, all, json", {Sample("report.prn"), "zebra", "--all", "--json"}, 1},
      {"absent, from page 2", {Sample("report.prn"), "zebra", "--from-page", "2"}, 1},
      {"absent, from page 2, all, json",
       {Sample("report.prn"), "zebra", "--from-page", "2", "--all", "--json"},
       1},
      {"absent, quiet", {Sample("report.prn"), "zebra", "--quiet"}, 1},
      {"absent, quiet, all", {Sample("report.prn"), "zebra", "--quiet", "--all"}, 1},
      {"absent, ignoring case", {Sample("report.prn"), "ZEBRA", "-i"}, 1},
      {"absent, ignoring accents", {Sample("utf16le.txt"), "z\u00E8bre", "--ignore-accents"}, 1},
      {"absent, utf-16", {Sample("utf16le.txt"), "zebra", "--json"}, 1},
      {"absent, utf-8", {Sample("cjk-utf8.txt"), "\u706B\u661F", "--all"}, 1},
      {"absent, code page 437", {Sample("listing437.txt"), "\u2554 CALC", "--code-page", "437"}, 1},
      {"absent from a page past the last", {Sample("report.prn"), "zebra", "--from-page", "99"}, 2},
      {"present", {Sample("report.prn"), "Gaskets", "--json"}, 0},
      {"present, all", {Sample("report.prn"), "a-100", "--all", "-i"}, 0},
      {"present only from page 1", {Sample("report.prn"), "Gaskets", "--from-page", "2"}, 1},
      {"absent, the filter missing",
       {Sample("report.prn"), "zebra"},
       2,
       {{"KXV_FILTER", "/nonexistent/libkxvascii.so"}}},
      {"absent, an unoffered code page", {Sample("utf16le.txt"), "zebra", "--code-page", "1"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"search"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult with = RunKxview(args, With(c.env, true));
    const RunResult without = RunKxview(args, With(c.env, false));
    EXPECT_EQ(with.status, c.status) << with.err;
    EXPECT_EQ(with.status, without.status);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
  }
}

// `pages` pages of numbered lines parted by form feeds, with `extra`
// added at the end of the given pages (from 1).
std::string PagedText(int pages, const std::map<int, std::string>& extra) {
  std::string text;
  for (int page = 1; page <= pages; ++page) {
    for (int line = 1; line <= 40; ++line) {
      text += "page " + std::to_string(page) + ", line " + std::to_string(line) + "\n";
    }
    const auto it = extra.find(page);
    if (it != extra.end()) text += it->second;
    if (page < pages) text += "\f";
  }
  return text;
}

std::string Utf16Le(const std::u16string& units) {
  std::string bytes = "\xFF\xFE";
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

TEST(KxviewSearchPrecheck, AWalkBegunWhereTheBytesAllowFindsTheSameHits) {
  // The walk begins near the first place the text's bytes stand; what it
  // finds must be what the walk from the first page finds.
  const TempDir dir;
  const std::string late = dir / "late.txt";
  WriteFile(late, PagedText(40, {{31, "a zebra crossing\n"},
                                 {35, "ZEBRA CROSSING\n"},
                                 {20, "END"},
                                 // bytes of the text where the escape
                                 // takes their first as its command
                                 {10, "\x1bzebra crossing\n"}}));
  // A UTF-16 file whose units U+4100 U+4200 U+4300 on page 2 hold the
  // bytes of "AB" at an odd offset, a place where no hit can stand.
  std::u16string wide = u"page 1\n\f page 2 \u4100\u4200\u4300\n\f";
  for (int page = 3; page <= 30; ++page) wide += u"filler line\n\f";
  wide += u"AB at last\n";
  const std::string utf16 = dir / "utf16.txt";
  WriteFile(utf16, Utf16Le(wide));

  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* out;  // the expected start of standard output
  } cases[] = {
      {"late", {late, "zebra crossing"}, "page 31, byte "},
      {"late, ignoring case", {late, "zebra crossing", "-i"}, "page 31, byte "},
      {"late, later pages asked for",
       {late, "zebra crossing", "-i", "--from-page", "32"},
       "page 35, byte "},
      {"every hit",
       {late, "crossing", "-i", "--all"},
       "page 10: crossing\npage 31: crossing\npage 35: CROSSING\n"},
      {"every hit from a later page",
       {late, "crossing", "-i", "--all", "--from-page", "33"},
       "page 35: CROSSING\n"},
      {"json", {late, "zebra", "--json"}, "{"},
      {"a hit across a page end", {late, "END\fpage 21, line 1"}, "page 20, byte "},
      {"a hit that is the first text of its page", {late, "page 21, line 1\n"}, "page 21, byte "},
      {"utf-16, bytes at an odd offset first", {utf16, "AB"}, "page 31, byte "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"search", "--code-page", "1252"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult with = RunKxview(args, With({}, true));
    const RunResult without = RunKxview(args, With({}, false));
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.out.rfind(c.out, 0), 0u) << with.out;
    EXPECT_EQ(with.status, without.status);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
  }
}

TEST(KxviewSearchPrecheck, AFileLongerThanTheScansStepsGivesTheSameAnswers) {
  // The bytes are read while the filter scans: a text they prove absent
  // stops a scan that has megabytes to go, and a hit on a late page needs
  // the scan's pages and the bytes' first candidate both.
  const TempDir dir;
  const std::string big = dir / "big.txt";
  WriteFile(big, PagedText(12000, {{11990, "a zebra crossing\n"}}));
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"absent", {big, "giraffe"}, 1},
      {"absent, json", {big, "giraffe", "--json"}, 1},
      {"on a late page", {big, "zebra crossing"}, 0},
      {"on a late page, every hit", {big, "zebra", "--all"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"search", "--code-page", "1252"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult with = RunKxview(args, With({}, true));
    const RunResult without = RunKxview(args, With({}, false));
    EXPECT_EQ(with.status, c.status) << with.err;
    EXPECT_EQ(with.status, without.status);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
  }
}

TEST(KxviewSearchPrecheck, ATracedSearchIsTheFiltersWalk) {
  const TempDir dir;
  const RunResult run = RunKxview(
      {"search", Sample("report.prn"), "zebra", "--trace", dir / "trace.txt"}, With({}, true));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(ReadFile(dir / "trace.txt").find("ASCSearch - ENTER"), std::string::npos);
}

}  // namespace
}  // namespace kxv::test
