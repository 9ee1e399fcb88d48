// kxview on real files that rely on the printer's moves: man pages whose
// headings are struck over and whose words are underlined with BS, and a
// file whose lines end in CR alone. Skipped where the real-data folder is
// absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

std::string RealData(const std::string& name) { return std::string(KXV_REALDATA_DIR) + "/" + name; }

#define REQUIRE_REALDATA()                                         \
  if (!std::filesystem::exists(KXV_REALDATA_DIR)) {                \
    GTEST_SKIP() << "no real-data folder at " << KXV_REALDATA_DIR; \
  }

// The standard output of a shell command, or nothing when it fails.
std::optional<std::string> Output(const std::string& command) {
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  if (::pclose(p) != 0) return std::nullopt;
  return out;
}

std::string WithoutFormFeeds(std::string s) {
  std::erase(s, '\f');
  return s;
}

const char* const kManPages[] = {
    "manpages/ls.1.man-cat-continuous-overstrike.txt",
    "manpages/ls.1.groff-ascii-paged-overstrike.txt",
    "manpages/bash.1.groff-ascii-paged-overstrike.txt",
    "manpages/tar.1.groff-utf8-paged-overstrike.txt",
};

TEST(KxviewPrinterMoves, ManPagesReadAsColReadsThem) {
  REQUIRE_REALDATA();
  if (!Output("command -v col")) GTEST_SKIP() << "col (bsdextrautils) is not installed";
  for (const char* name : kManPages) {
    SCOPED_TRACE(name);
    const std::string path = RealData(name);
    // col -b keeps the last character put in each column, -x writes
    // blanks for tabs; form feeds are the text output's page ends.
    const auto expected = Output("col -bx < '" + path + "'");
    ASSERT_TRUE(expected);
    const RunResult run =
        RunKxview({"render", path, "--code-page", "65001", "--format", "txt", "-o", "-", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(WithoutFormFeeds(run.out) == WithoutFormFeeds(*expected));
    EXPECT_EQ(run.out.find('\b'), std::string::npos);
  }
}

TEST(KxviewPrinterMoves, SearchFindsOverstruckHeadingsWhereTheyStand) {
  REQUIRE_REALDATA();
  struct Case {
    const char* file;
    const char* text;
    std::string struck;  // as the file strikes the first word
  };
  const Case cases[] = {
      {"manpages/ls.1.man-cat-continuous-overstrike.txt", "NAME", "N\bNA\bAM\bME\bE"},
      {"manpages/bash.1.groff-ascii-paged-overstrike.txt", "SHELL GRAMMAR",
       "S\bSH\bHE\bEL\bLL\bL G\bGR\bRA\bAM\bMM\bMA\bAR\bR"},
      {"manpages/bash.1.groff-ascii-paged-overstrike.txt", "READLINE",
       "R\bRE\bEA\bAD\bDL\bLI\bIN\bNE\bE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = RealData(c.file);
    const std::string bytes = ReadFile(path);
    const std::size_t at = bytes.find(c.struck);
    ASSERT_NE(at, std::string::npos);
    // Pages of 64 lines end with their form feeds, under a form long
    // enough that only those end them.
    std::size_t page = 1;
    for (std::size_t k = 0; k < at; ++k) page += bytes[k] == '\f';
    const RunResult run = RunKxview({"search", path, c.text, "--json", "--lines-per-page", "70"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json hit = nlohmann::json::parse(run.out);
    EXPECT_EQ(hit["page"], page) << run.out;
    EXPECT_EQ(hit["offset"], at) << run.out;
  }
}

TEST(KxviewPrinterMoves, LinesEndingInCrAloneAreLines) {
  REQUIRE_REALDATA();
  const std::string path = RealData("codepages/chardet__SHIFT_JIS__ude_1.txt");
  std::string reference =
      ReadFile(RealData("codepages/decoded_py/chardet__SHIFT_JIS__ude_1.txt.utf8.txt"));
  for (char& c : reference) {
    if (c == '\r') c = '\n';
  }
  const RunResult run =
      RunKxview({"render", path, "--code-page", "932", "--format", "txt", "-o", "-", "-q"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(WithoutFormFeeds(run.out) == reference);

  const RunResult info = RunKxview({"info", path, "--code-page", "932"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("line ends: CR read as a line feed"), std::string::npos) << info.out;
  // 753 lines of 60 to a page.
  EXPECT_NE(info.out.find("pages:     13\n"), std::string::npos) << info.out;

  const RunResult off =
      RunKxview({"info", path, "--code-page", "932", "--cr-line-end", "off", "--json"});
  ASSERT_EQ(off.status, 0) << off.err;
  const nlohmann::json j = nlohmann::json::parse(off.out);
  EXPECT_EQ(j["pages"], 1);
  EXPECT_FALSE(j.contains("cr_line_end"));
  const RunResult on = RunKxview({"info", path, "--code-page", "932", "--json"});
  ASSERT_EQ(on.status, 0) << on.err;
  EXPECT_EQ(nlohmann::json::parse(on.out)["cr_line_end"], true);

  // A text of the second page is found there, at its own bytes.
  const std::string bytes = ReadFile(path);
  const std::size_t at = bytes.find("Ver.04.29.93");
  ASSERT_NE(at, std::string::npos);
  std::size_t lines = 0;
  for (std::size_t k = 0; k < at; ++k) lines += bytes[k] == '\r';
  const RunResult found =
      RunKxview({"search", path, "Ver.04.29.93", "--code-page", "932", "--json"});
  ASSERT_EQ(found.status, 0) << found.err;
  const nlohmann::json hit = nlohmann::json::parse(found.out);
  EXPECT_EQ(hit["page"], lines / 60 + 1) << found.out;
  EXPECT_EQ(hit["offset"], at) << found.out;
}

}  // namespace
}  // namespace kxv::test
