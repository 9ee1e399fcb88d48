// kxview on documents nobody on this project wrote (see the manifest of
// the real-data folder); skipped where that folder is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using nlohmann::json;

std::string RealData(const std::string& name) { return std::string(KXV_REALDATA_DIR) + "/" + name; }

#define REQUIRE_REALDATA()                                         \
  if (!std::filesystem::exists(KXV_REALDATA_DIR)) {                \
    GTEST_SKIP() << "no real-data folder at " << KXV_REALDATA_DIR; \
  }

TEST(KxviewRealData, RfcPagesEndWithTheirPageFooters) {
  REQUIRE_REALDATA();
  // Every page of these RFCs ends "[Page i]" and a form feed; after the
  // last form feed only a line feed is left, which makes no page.
  for (const char* name : {"rfc/rfc1951.txt", "rfc/rfc2782.txt", "rfc/rfc2616.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = RealData(name);
    const std::string bytes = ReadFile(path);
    int form_feeds = 0;
    for (char c : bytes) form_feeds += c == '\f';

    const RunResult info = RunKxview({"info", "--json", path});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json::parse(info.out)["pages"], form_feeds);

    for (int page : {1, form_feeds / 2, form_feeds}) {
      const std::string footer = "[Page " + std::to_string(page) + "]";
      const RunResult found = RunKxview({"search", "--json", path, footer});
      ASSERT_EQ(found.status, 0) << footer << found.err;
      json doc = json::parse(found.out);
      doc.erase("units");
      EXPECT_EQ(doc, (json{{"found", true}, {"page", page}, {"offset", bytes.find(footer)}}));
    }
  }
}

TEST(KxviewRealData, FrontMatterShiftsThePageNumbers) {
  REQUIRE_REALDATA();
  // Six pages of front matter come before "[Page 1]"; CRLF line ends.
  const std::string path = RealData("rfc/rfc793_crlf.txt");
  const RunResult found = RunKxview({"search", "--json", path, "[Page 10]"});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(json::parse(found.out)["page"], 16);
}

TEST(KxviewRealData, PagesAsTheirMakersCountedThem) {
  REQUIRE_REALDATA();
  // Each ends right after its last page: a form feed, or the line feed
  // that fills the page, then nothing but line ends.
  const struct {
    const char* file;
    std::vector<std::string> args;
    int pages;
    const char* last_footer;  // found on the last page
  } cases[] = {
      {"rfc/rfc793_crlf.txt", {}, 91, "[Page 85]"},
      {"reports/coreutils-pr__GPL-3.pr-nofeed.txt", {"--lines-per-page", "66"}, 13, "Page 13"},
      {"reports/coreutils-pr__GPL-3.pr-f.txt", {"--lines-per-page", "66"}, 13, "Page 13"},
      {"manpages/ls.1.groff-ascii-paged-overstrike.txt", {"--lines-per-page", "66"}, 5, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = RealData(c.file);
    std::vector<std::string> info_args{"info", "--json", path};
    info_args.insert(info_args.end(), c.args.begin(), c.args.end());
    const RunResult info = RunKxview(info_args);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json::parse(info.out)["pages"], c.pages);

    std::vector<std::string> render_args{"render", path, "--format", "txt", "-o", "-"};
    render_args.insert(render_args.end(), c.args.begin(), c.args.end());
    const RunResult text = RunKxview(render_args);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\f'), c.pages);

    if (c.last_footer == nullptr) continue;
    std::vector<std::string> search_args{"search", "--json", path, c.last_footer};
    search_args.insert(search_args.end(), c.args.begin(), c.args.end());
    const RunResult found = RunKxview(search_args);
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(json::parse(found.out)["page"], c.pages);
  }
}

// The text render of a document without form feeds: its lines, a form
// feed after every 60 and one at the end; CR and HT are not drawn.
std::string PagedText(const std::string& utf8) {
  std::string out;
  int lines = 0;
  std::size_t column = 0;  // the texts here are of narrow characters
  for (char c : utf8) {
    if (c == '\r') continue;
    if (c == '\t') {
      // Blanks up to the next stop of every 8 columns.
      do out.push_back(' ');
      while (++column % 8 != 0);
      continue;
    }
    out.push_back(c);
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    if (c == '\n') {
      column = 0;
      if (++lines % 60 == 0) out.push_back('\f');
    }
  }
  return out + "\f";
}

TEST(KxviewRealData, DosCodePagesReadAsTheirUtf8Twins) {
  REQUIRE_REALDATA();
  const struct {
    const char* file;
    const char* code_page;
  } cases[] = {
      {"codepages/fdnls__doslfn.de", "858"},
      {"codepages/fdnls__BLOCEK2.RU", "866"},
      {"codepages/fdnls__BLOCEK2.CZ", "852"},
      {"codepages/fdnls__xcopy.fi", "865"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult run = RunKxview(
        {"render", RealData(c.file), "--code-page", c.code_page, "--format", "txt", "-o", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == PagedText(ReadFile(RealData(std::string(c.file) + ".UTF-8"))));
  }
}

}  // namespace
}  // namespace kxv::test
