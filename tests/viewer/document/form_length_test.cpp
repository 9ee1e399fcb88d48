// The form a file shows by itself: the lines per page found from its form
// feeds or its blank-padded pages, and how each page ended.
#include "viewer/document/form_length.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/viewer/kxview_runner.h"

namespace kxv::viewer {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// `pages` pages of `lines` text lines, each followed by a form feed.
std::u16string FedPages(int pages, int lines, int last_lines = -1) {
  std::u16string out;
  for (int p = 0; p < pages; ++p) {
    const int n = p + 1 == pages && last_lines >= 0 ? last_lines : lines;
    for (int i = 0; i < n; ++i) out += u"text of the line\n";
    out += u"\f";
  }
  return out;
}

// Pages of `period` lines as pr makes them without -f: 2 blank lines, a
// header, 2 blank lines, text, and 5 blank lines at the foot.
std::u16string PaddedPages(int pages, int period) {
  std::u16string out;
  for (int p = 0; p < pages; ++p) {
    out += u"\n\nheader   Page\n\n\n";
    for (int i = 0; i < period - 10; ++i) out += u"a line of text\n";
    out += u"\n\n\n\n\n";
  }
  return out;
}

TEST(FormLength, FoundFromTheTextOrTheDefault) {
  const struct {
    const char* name;
    std::u16string text;
    uint16_t lines;
    FormSource source;
  } cases[] = {
      {"pr -f: pages of 61 lines, a short last one", FedPages(13, 61, 7), 61,
       FormSource::kFormFeeds},
      {"groff: pages of 64 lines", FedPages(5, 64), 64, FormSource::kFormFeeds},
      {"RFC: pages of 58 lines", FedPages(12, 58), 60, FormSource::kDefault},
      {"one cover page longer than 60 among RFC pages", FedPages(1, 64) + FedPages(10, 56), 60,
       FormSource::kDefault},
      {"sections between form feeds, not pages",
       FedPages(1, 15) + FedPages(1, 96) + FedPages(1, 40) + FedPages(1, 70), 60,
       FormSource::kDefault},
      {"pages longer than any form", FedPages(4, 200), 60, FormSource::kDefault},
      {"pr without -f: pages of 66 lines", PaddedPages(13, 66), 66, FormSource::kPeriod},
      {"pr -l 72 without -f", PaddedPages(4, 72), 72, FormSource::kPeriod},
      {"two pages only: no period to measure", PaddedPages(2, 66), 60, FormSource::kDefault},
      {"blank-padded pages of 50 lines are the default's to break", PaddedPages(6, 50), 60,
       FormSource::kDefault},
      {"blank runs that come irregularly", PaddedPages(1, 66) + u"more\n" + PaddedPages(3, 66), 60,
       FormSource::kDefault},
      {"no line feeds at all", u"one long line", 60, FormSource::kDefault},
      {"empty", u"", 60, FormSource::kDefault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FormChoice form = FindForm(c.text, true);
    EXPECT_EQ(form.lines, c.lines) << form.reason;
    EXPECT_EQ(form.source, c.source) << form.reason;
  }
}

// What a blank line may hold: blanks, tabs and carriage returns, wherever
// they stand in it; any other unit, at any column, makes it a line of
// text, which breaks the runs of blank lines that mark the pages.
TEST(FormLength, ALineIsBlankOnlyWithBlanksTabsAndReturns) {
  const auto padded = [](const std::u16string& fill) {
    std::u16string out;
    for (int p = 0; p < 6; ++p) {
      out += u"header   Page\n";
      for (int i = 0; i < 60; ++i) out += u"a line of text\n";
      for (int i = 0; i < 6; ++i) out += fill + u"\n";
    }
    return out;
  };
  const struct {
    const char* name;
    std::u16string fill;
    FormSource source;
  } cases[] = {
      {"empty", u"", FormSource::kPeriod},
      {"blanks, a tab and a return", u"   \t  \r", FormSource::kPeriod},
      {"forty blanks", std::u16string(40, u' '), FormSource::kPeriod},
      {"a letter first", u"x", FormSource::kDefault},
      {"a letter after eight blanks", u"        x", FormSource::kDefault},
      {"a dot after seventeen blanks", std::u16string(17, u' ') + u".", FormSource::kDefault},
      {"a control other than tab and return", u"  \x01", FormSource::kDefault},
      {"an ideographic space", u"\u3000", FormSource::kDefault},
      {"a letter after a tab, far in", std::u16string(23, u' ') + u"\t\u00e9",
       FormSource::kDefault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FormChoice form = FindForm(padded(c.fill), true);
    EXPECT_EQ(form.source, c.source) << form.reason;
    if (c.source == FormSource::kPeriod) {
      EXPECT_EQ(form.lines, 67) << form.reason;
    }
  }
}

TEST(FormLength, TheReasonSaysWhy) {
  EXPECT_EQ(FindForm(FedPages(13, 61, 7), true).reason,
            "61 lines: pages of 7 to 61 lines between form feeds");
  EXPECT_EQ(FindForm(PaddedPages(13, 66), true).reason,
            "66 lines: no form feeds, and pages of 66 lines ending in blank lines");
}

// The real pr outputs of the GPL: 13 pages either way, each ended as it
// was made; the RFCs keep their pages; an asked-for form wins.
TEST(FormLength, RealReportsGiveTheirPages) {
  const fs::path folder = fs::path(KXV_REALDATA_DIR);
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no real documents at " << folder;
  const struct {
    const char* file;
    std::vector<std::string> args;
    int pages;
    int form;
    const char* source;
    const char* ended;  // of the pages but the last
  } cases[] = {
      {"reports/coreutils-pr__GPL-3.pr-f.txt", {}, 13, 61, "form feeds", "form feed"},
      {"reports/coreutils-pr__GPL-3.pr-nofeed.txt",
       {},
       13,
       66,
       "blank-padded pages",
       "form length"},
      {"manpages/ls.1.groff-ascii-paged-overstrike.txt", {}, 5, 64, "form feeds", "form feed"},
      {"rfc/rfc2616.txt", {}, 176, 60, "default", "form feed"},
      {"reports/coreutils-pr__GPL-3.pr-nofeed.txt",
       {"--lines-per-page", "60"},
       14,
       60,
       "asked",
       "form length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = {"info", "--json", (folder / c.file).string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::RunResult run = test::RunKxview(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const json info = json::parse(run.out);
    EXPECT_EQ(info["pages"], c.pages);
    EXPECT_EQ(info["form"], c.form);
    EXPECT_EQ(info["form_source"], c.source);
    const json& index = info["page_index"];
    ASSERT_EQ(index.size(), static_cast<std::size_t>(c.pages));
    for (std::size_t k = 0; k + 1 < index.size(); ++k) {
      EXPECT_EQ(index[k]["ended"], c.ended) << "page " << k + 1;
    }
    EXPECT_EQ(index.back()["ended"], "end of file");
  }
}

TEST(FormLength, AutoAndNumbersAreTaken) {
  const std::string sample = std::string(KXV_SAMPLES_DIR) + "/report.prn";
  for (const char* value : {"auto", "AUTO", "66", "0"}) {
    SCOPED_TRACE(value);
    const test::RunResult run = test::RunKxview({"info", sample, "--lines-per-page", value});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  const test::RunResult bad = test::RunKxview({"info", sample, "--lines-per-page", "sixty"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("'sixty' is not a count of lines from 0 to 65535 nor auto"),
            std::string::npos)
      << bad.err;
}

}  // namespace
}  // namespace kxv::viewer
