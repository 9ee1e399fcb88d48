// kxview render and the paper: pages whose form or longest line does not
// fit are drawn smaller (--fit auto), or cut with a warning (--fit none);
// checked on the words that pdftotext finds on each page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

// Edges are in PDF points from the page's top left corner, as pdftotext -bbox gives them. A word
// is on the paper when its edges lie between 0 and the page's width and height.
struct Word {
  std::string text;
  double x_min, y_min, x_max, y_max;
};

struct Page {
  double width, height;
  std::vector<Word> words;
};

// The pages of a PDF with their media boxes and words, as pdftotext -bbox
// reads them.
std::vector<Page> PagesOf(const std::string& pdf) {
  // Error output is folded into the text. A failed run yields no page line, so the result is empty
  // and the callers' checks on the page or word count fail instead of passing on nothing.
  const std::string xml = Capture("pdftotext -bbox '" + pdf + "' - 2>&1");
  const std::regex page_re(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  // The numbers may carry a minus sign, so a word that begins left of or above the paper is still
  // read and can fail the bounds check rather than vanish from the list.
  const std::regex word_re(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::vector<Page> pages;
  std::istringstream lines(xml);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // pdftotext writes each element on a line of its own. A page line opens a new entry and the
    // words after it belong to that entry. A word before any page is dropped, because back() on an
    // empty vector is undefined.
    if (std::regex_search(line, m, page_re)) {
      pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
    } else if (std::regex_search(line, m, word_re) && !pages.empty()) {
      // The word's text stays as XML escapes it, so "&" would read "&amp;". The inputs compared
      // word for word hold only letters, digits and hyphens, which need no escape.
      pages.back().words.push_back(
          {m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
  }
  return pages;
}

std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Each line is two words and has its own number, so a missing or misplaced line shows in a
// comparison: Lines(60) makes 120 words, and its longest line, "line60 end", is 10 columns.
std::string Lines(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += "line" + std::to_string(i) + " end\n";
  return out;
}

// The line is exactly `columns` wide before its line end. WideLine(132) makes 13 words, 130
// columns, and fills up with "xx"; WideLine(300) makes 30 words and needs no fill. `columns` must
// stay below 10010: word number 1000 has four digits, and 3 - n.size() would wrap round to a huge
// count.
std::string WideLine(int columns) {
  std::string out;
  // Words of 9 letters and a blank: "w000-word w001-word ...".
  for (int i = 0; static_cast<int>(out.size()) + 10 <= columns; ++i) {
    const std::string n = std::to_string(i);
    out += "w" + std::string(3 - n.size(), '0') + n + "-word ";
  }
  out.resize(static_cast<std::size_t>(columns), 'x');
  return out + "\n";
}

// One input that is too big for Letter paper. Two tests share it: with scaling all its words must
// be on the page, and with --fit none the warning must contain `cut`.
struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> args;
  const char* cut;  // what --fit none says was cut
};

std::vector<Case> Cases() {
  // What is cut follows from Letter's 8.5 by 11 inches and margins of half an inch. 300 - 204
  // leaves 96 columns, 8 inches at 12 to the inch. Landscape keeps 48 lines, 8 inches at 6 to the
  // inch, and portrait 63 of 66, 10.5 inches. At 3 to the inch 32 lines stay, as the 32nd begins
  // 10.83 inches down and the 33rd would begin at 11.17. A margin of 20 inches puts all 10 columns
  // of the longest line off the sheet.
  return {
      {"a line of 300 columns", WideLine(300), {}, "up to 204 columns past its right edge"},
      {"landscape", Lines(60), {"--landscape"}, "12 lines below its bottom"},
      {"66 lines per page", Lines(66), {"--lines-per-page", "66"}, "3 lines below its bottom"},
      {"3 lines per inch", Lines(60), {"--lines-per-inch", "3"}, "28 lines below its bottom"},
      {"a left margin of 20 inches",
       Lines(60),
       {"--margin-left", "20in"},
       "up to 10 columns past its right edge"},
  };
}

TEST(KxviewFit, EveryWordLiesOnThePaper) {
  // `command -v` prints nothing for a program that is not installed, so empty output means skip,
  // not fail.
  if (Capture("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext is not installed";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "in.txt", c.text);
    // Scaled however small the page must be, never wrapped.
    std::vector<std::string> args{"render",  dir / "in.txt", "-o",     dir / "out.pdf",
                                  "--paper", "letter",       "--wrap", "off"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunKxview(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("page 1 scaled to "), std::string::npos) << run.err;

    const std::vector<Page> pages = PagesOf(dir / "out.pdf");
    // Scaling must not spread the page over more sheets. The check has to stop the test here,
    // since pages[0] is read next.
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> seen;
    for (const Word& w : pages[0].words) {
      SCOPED_TRACE(w.text);
      EXPECT_GE(w.x_min, 0);
      EXPECT_GE(w.y_min, 0);
      EXPECT_LE(w.x_max, pages[0].width);
      EXPECT_LE(w.y_max, pages[0].height);
      seen.push_back(w.text);
    }
    // The bounds above would also hold for a page that lost words. Comparing the whole list, in
    // order, catches a word that is missing, split or out of place.
    EXPECT_EQ(seen, WordsOf(c.text));
  }
}

TEST(KxviewFit, NoneCutsAndSaysWhat) {
  if (Capture("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext is not installed";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "in.txt", c.text);
    std::vector<std::string> args{"render",  dir / "in.txt", "-o",    dir / "out.pdf",
                                  "--paper", "letter",       "--fit", "none"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunKxview(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("kxview: the paper cuts off text on page 1: "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.cut), std::string::npos) << run.err;
    const std::vector<Page> pages = PagesOf(dir / "out.pdf");
    ASSERT_EQ(pages.size(), 1u);
    // Only the count is compared, because a cut can fall inside a word and leave part of it. Text
    // that was cut is a warning, not an error: the status above is still 0.
    EXPECT_LT(pages[0].words.size(), WordsOf(c.text).size()) << "nothing was cut";

    // The same command with --quiet must succeed and print nothing at all, neither the warning nor
    // the usual messages.
    args.push_back("--quiet");
    const RunResult quiet = RunKxview(args);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
  }
}

TEST(KxviewFit, PagesThatFitAreDrawnAtTheirSize) {
  TempDir dir;
  // Two pages of the form of 60 lines, which fills Letter with its
  // margins, and 132 columns at 10 characters per inch (DC2): 13.2 inches
  // and two margins of half an inch.
  WriteFile(dir / "in.txt", Lines(60) + "\f" + Lines(60) + "\f\x12" + WideLine(132));
  // The percentage is rounded down: 8.5 / 14.2 is 59.86%, reported as 59%. Fanfold takes the 14.2
  // inches at full size, so nothing is said. Pages 1 and 2 must not be named for any of the
  // papers.
  const struct {
    const char* paper;
    const char* said;  // empty: nothing
  } cases[] = {
      {"letter", "page 3 scaled to 59% to fit 132 columns"},  // 8.5 / 14.2
      {"fanfold", ""},
      {"a4", "page 3 scaled to 58% to fit 132 columns"},       // 8.27 / 14.2
      {"tabloid", "page 3 scaled to 77% to fit 132 columns"},  // 11 / 14.2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paper);
    const RunResult run =
        RunKxview({"render", dir / "in.txt", "-o", dir / "out.pdf", "--paper", c.paper});
    ASSERT_EQ(run.status, 0) << run.err;
    // The first line of the messages is left out and the rest compared as a whole, so an extra
    // message fails the test as surely as a wrong one.
    const std::string said = run.err.substr(run.err.find('\n') + 1);
    EXPECT_EQ(said, *c.said == '\0' ? "" : "kxview: " + std::string(c.said) + "\n");
  }
}

TEST(KxviewFit, ThreadsScaleThePagesAsOneDoes) {
  TempDir dir;
  std::string text;
  for (int page = 1; page <= 6; ++page) {
    // DC2 sets 10 characters per inch and stays in force on the pages after it. Their lines are
    // too short to need scaling, so only pages 2 and 5 may be reported.
    text += page == 2 || page == 5 ? "\x12" + WideLine(132) : Lines(10);
    text += "\f";
  }
  WriteFile(dir / "in.txt", text);
  // Both pages are named in one message, in page order, even when different threads drew them.
  const std::string said = "kxview: pages 2, 5 scaled to 59% to fit 132 columns\n";
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const RunResult run = RunKxview(
        {"render", dir / "in.txt", "-o", dir / "out.pdf", "--paper", "letter", "--jobs", jobs},
        {{"KXV_MIN_CHUNK_PAGES", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), said);
    // The messages are already checked at this point, so without pdftotext only the look at the
    // words is left out and the loop goes on to the next number of threads.
    if (Capture("command -v pdftotext").empty()) continue;
    for (const Page& p : PagesOf(dir / "out.pdf")) {
      for (const Word& w : p.words) EXPECT_LE(w.x_max, p.width) << w.text;
    }
  }
}

// A line of `n` characters that do not repeat soon: letters and digits.
std::string Scrambled(std::size_t n) {
  std::string out;
  // The seed is fixed, so each call gives the same text and a shorter one is the start of a longer
  // one. Unsigned arithmetic wraps at 32 bits by definition. The character comes from the upper 16
  // bits, as the low bits of such a generator repeat quickly: the first step gives 54236, and
  // 54236 % 36 is 20, the letter "u".
  uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out += "abcdefghijklmnopqrstuvwxyz0123456789"[(x >> 16) % 36];
  }
  return out;
}

// The text of a PDF as pdftotext lays it out, each wrapped line joined
// again: a row that starts with the mark goes on the line before it.
std::string JoinedText(const std::string& pdf) {
  const std::string mark = "\u21AA ";
  std::istringstream in(Capture("pdftotext '" + pdf + "' -"));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(mark, 0) == 0) {
      out += line.substr(mark.size());
    } else {
      out += (out.empty() ? "" : "\n") + line;
    }
  }
  return out;
}

// Every word pdftotext finds is type of at least 4pt, on the paper.
void ExpectLegible(const std::string& pdf) {
  // Starts far above any real height so that the first word replaces it. With no words it would
  // pass the check for 4 points, which is why the words are counted as well.
  double lowest = 1e9;
  std::size_t words = 0;
  for (const Page& p : PagesOf(pdf)) {
    for (const Word& w : p.words) {
      lowest = std::min(lowest, w.y_max - w.y_min);
      ++words;
      EXPECT_LE(w.x_max, p.width + 0.01) << w.text;
      EXPECT_LE(w.y_max, p.height + 0.01) << w.text;
    }
  }
  EXPECT_GT(words, 0u);
  EXPECT_GE(lowest, 4.0);
}

// Text without its blanks, line ends, page breaks and the marks of rows
// that go on a line: what neither wrapping nor sheets change.
std::string Inked(const std::string& text) {
  const std::string mark = "\u21AA";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, mark.size(), mark) == 0) {
      i += mark.size();
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i++]);
    if (c != ' ' && c != '\n' && c != '\f' && c != '\t' && c != '\r') out += static_cast<char>(c);
  }
  return out;
}

// The PDF's text in the order it was drawn, and the file's text as
// kxview's text output gives it, both inked.
void ExpectWholeText(const std::string& pdf, const std::string& input,
                     const std::vector<std::string>& args = {}) {
  const TempDir dir;
  std::vector<std::string> text_args{"render", input, "-o", dir / "out.txt"};
  text_args.insert(text_args.end(), args.begin(), args.end());
  const RunResult text = RunKxview(text_args);
  ASSERT_EQ(text.status, 0) << text.err;
  // With -raw the text comes in the order of the page's drawing commands, not in an order guessed
  // from the layout, so it can be compared with the text output from beginning to end.
  const std::string drawn = Inked(Capture("pdftotext -raw '" + pdf + "' -"));
  const std::string read = Inked(ReadFile(dir / "out.txt"));
  EXPECT_GT(read.size(), 0u);
  // Compared inside EXPECT_TRUE so that a failure prints the two sizes rather than many thousands
  // of characters.
  EXPECT_TRUE(drawn == read) << "the PDF holds " << drawn.size() << " inked bytes, the text "
                             << read.size();
}

// The PDF's page labels as qpdf reads them: "St 3" for a range numbered
// from 3, else the label's text, each after the index of its first page.
std::vector<std::string> LabelsOf(const std::string& pdf) {
  const std::string json = Capture("qpdf --json=2 --json-key=pagelabels '" + pdf + "'");
  std::vector<std::string> out;
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  // The parser is told not to throw, so bad output arrives here as a discarded value. It is
  // returned as one odd label, which differs from any expected list, including the empty one.
  if (j.is_discarded() || !j.contains("pagelabels")) return {"unreadable: " + json};
  for (const nlohmann::json& e : j["pagelabels"]) {
    const nlohmann::json& label = e["label"];
    std::string text;
    // A label with a prefix is given by that text alone; qpdf marks Unicode strings with "u:",
    // which is taken off. Without a prefix the start number counts, and a missing /St means 1 in
    // PDF. So "1 2 (1/2)" is the sheet at index 1, counted from 0, labelled "2 (1/2)".
    if (label.contains("/P")) {
      text = label["/P"].get<std::string>();
      if (text.rfind("u:", 0) == 0) text = text.substr(2);
    } else {
      text = "St " + std::to_string(label.value("/St", 1));
    }
    out.push_back(std::to_string(e["index"].get<int>()) + " " + text);
  }
  return out;
}

TEST(KxviewFit, LongLinesWrapInLegibleType) {
  if (Capture("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext is not installed";
  TempDir dir;
  const std::string line = Scrambled(20000);
  WriteFile(dir / "in.txt", "before\n" + line + "\nafter\n");
  const RunResult run =
      RunKxview({"render", dir / "in.txt", "-o", dir / "out.pdf", "--paper", "letter"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("kxview: 1 page wrapped (page 1): 1 line longer than the paper at "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("cuts off"), std::string::npos) << run.err;
  ExpectLegible(dir / "out.pdf");
  // Checks that the long line comes back unbroken between its neighbours, which the inked
  // comparison below cannot show because it ignores line ends.
  EXPECT_NE(JoinedText(dir / "out.pdf").find("before\n" + line + "\nafter"), std::string::npos);
  ExpectWholeText(dir / "out.pdf", dir / "in.txt");

  // Without wrapping the page is drawn as small as the line needs.
  const RunResult off = RunKxview(
      {"render", dir / "in.txt", "-o", dir / "off.pdf", "--paper", "letter", "--wrap", "off"});
  ASSERT_EQ(off.status, 0) << off.err;
  // 20000 columns at 12 to the inch are about 1667 inches, so 8.5 inches is roughly 0.5%, and
  // rounding down makes it 0%.
  EXPECT_NE(off.err.find("page 1 scaled to 0% to fit 20000 columns"), std::string::npos) << off.err;
}

TEST(KxviewFit, TheMacRomanLogIsLegible) {
  if (Capture("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext is not installed";
  const std::string file =
      std::string(KXV_REALDATA_DIR) + "/codepages/chardet__MacRoman_ioreg_output.txt";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
  TempDir dir;
  const RunResult run = RunKxview({"render", file, "-o", dir / "out.pdf", "--paper", "letter"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(" pages wrapped ("), std::string::npos) << run.err;
  // Its longest pages go on over further sheets rather than being cut.
  EXPECT_NE(run.err.find(" pages continued (pages "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("cuts off"), std::string::npos) << run.err;
  ExpectLegible(dir / "out.pdf");
  // The test holds no copy of what the log should say, so the text output made from the same file
  // is the reference for what was drawn.
  ExpectWholeText(dir / "out.pdf", file);
}

// Three pages of 10, 200 and 10 lines on a form of 250: the second, at the
// smallest scale, takes two sheets.
std::string TallPage() { return Lines(10) + "\f" + Lines(200) + "\f" + Lines(10); }

TEST(KxviewFit, ATallPageGoesOnOverSheetsLabelledByThePrintersPage) {
  if (Capture("command -v qpdf").empty()) GTEST_SKIP() << "qpdf is not installed";
  TempDir dir;
  WriteFile(dir / "in.txt", TallPage());
  const std::vector<std::string> form = {"--lines-per-page", "250", "--paper", "letter"};
  // `labels` lists only the sheets where a new label range starts. Page 2 lies on two sheets, so
  // each has a label of its own, and page 3 then starts a range at its own number again. `sheets`
  // counts the PDF's pages.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> labels;
    int sheets;
  } cases[] = {
      {"every page", {}, {"0 St 1", "1 2 (1/2)", "2 2 (2/2)", "3 St 3"}, 4},
      {"pages 2-3", {"--pages", "2-3"}, {"0 2 (1/2)", "1 2 (2/2)", "2 St 3"}, 3},
      {"page 3", {"--pages", "3"}, {"0 St 3"}, 1},
      {"pages 1 and 3", {"--pages", "1,3"}, {"0 St 1", "1 St 3"}, 2},
      {"without wrapping: one sheet a page", {"--wrap", "off"}, {}, 3},
  };
  // SOURCE_DATE_EPOCH fixes the time recorded in the output, without which two runs could not be
  // compared byte for byte.
  const std::map<std::string, std::string> env = {{"KXV_MIN_CHUNK_PAGES", "1"},
                                                  {"SOURCE_DATE_EPOCH", "1700000000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string first;
    for (const char* jobs : {"1", "3"}) {
      SCOPED_TRACE(jobs);
      const std::string out = dir / (std::string("out") + jobs + ".pdf");
      std::vector<std::string> args{"render", dir / "in.txt", "-o", out, "--jobs", jobs};
      args.insert(args.end(), form.begin(), form.end());
      args.insert(args.end(), c.args.begin(), c.args.end());
      const RunResult run = RunKxview(args, env);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err.find("cuts off"), std::string::npos) << run.err;
      // True just for the runs that include page 2 and wrap. Pages 1 and 3 make two sheets but
      // only two labels, and --wrap off makes three sheets with no labels. The message is then
      // required or forbidden accordingly.
      const bool continued = c.sheets > 1 && c.labels.size() > 2;
      EXPECT_EQ(run.err.find("1 page continued (page 2) on 1 more sheet at ") != std::string::npos,
                continued)
          << run.err;
      EXPECT_EQ(LabelsOf(out), c.labels);
      EXPECT_EQ(PagesOf(out).size(), static_cast<std::size_t>(c.sheets));
      if (first.empty()) {
        // The run with one thread comes first and is the reference for the run with three.
        first = ReadFile(out);
      } else {
        EXPECT_TRUE(ReadFile(out) == first) << "three threads draw another PDF than one";
      }
    }
  }
  // The text is whole and legible.
  std::vector<std::string> args{"render", dir / "in.txt", "-o", dir / "out.pdf"};
  args.insert(args.end(), form.begin(), form.end());
  ASSERT_EQ(RunKxview(args).status, 0);
  ExpectLegible(dir / "out.pdf");
  ExpectWholeText(dir / "out.pdf", dir / "in.txt", form);
}

TEST(KxviewFit, FilesJoinedAfterAPageOverSheetsAreFoundByTheirOutline) {
  if (Capture("command -v qpdf").empty()) GTEST_SKIP() << "qpdf is not installed";
  TempDir dir;
  WriteFile(dir / "a.txt", TallPage());
  WriteFile(dir / "b.txt", "b line\n");
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const RunResult run =
        RunKxview({"render", dir / "a.txt", dir / "b.txt", "-o", dir / "both.pdf", "--jobs", jobs,
                   "--lines-per-page", "250", "--paper", "letter"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json j = nlohmann::json::parse(
        Capture("qpdf --json=2 --json-key=outlines '" + dir / "both.pdf" + "'"), nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    ASSERT_EQ(j["outlines"].size(), 2u);
    EXPECT_EQ(j["outlines"][0]["destpageposfrom1"], 1);
    // The outline must count sheets, not the printer's pages: a.txt has 3 pages on 1 + 2 + 1
    // sheets, so b.txt starts on the fifth. Counting pages would lead to the fourth, still in
    // a.txt. The labels count from index 0 and begin again at 1 for b.txt.
    EXPECT_EQ(j["outlines"][1]["destpageposfrom1"], 5) << "b.txt starts after a.txt's 4 sheets";
    EXPECT_EQ(LabelsOf(dir / "both.pdf"),
              (std::vector<std::string>{"0 St 1", "1 2 (1/2)", "2 2 (2/2)", "3 St 3", "4 St 1"}));
  }
}

TEST(KxviewFit, EachSheetOfAPageIsAFileOfItsOwn) {
  TempDir dir;
  WriteFile(dir / "in.txt", TallPage());
  for (const char* format : {"png", "svg"}) {
    for (const char* jobs : {"1", "3"}) {
      SCOPED_TRACE(std::string(format) + ", " + jobs + " jobs");
      const std::filesystem::path out = dir / format;
      std::filesystem::create_directory(out);
      const RunResult run =
          RunKxview({"render", dir / "in.txt", "-o", (out / "r.").string() + format,
                     "--lines-per-page", "250", "--paper", "letter", "--dpi", "20", "--jobs", jobs},
                    {{"KXV_MIN_CHUNK_PAGES", "1"}});
      ASSERT_EQ(run.status, 0) << run.err;
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(out)) {
        names.push_back(e.path().filename().string());
      }
      // A directory is listed in no particular order. Sorted, "r-0002.png" comes before
      // "r-0002_02.png", because "." precedes "_" in ASCII; the first sheet keeps the plain name
      // and the second adds its number.
      std::sort(names.begin(), names.end());
      const std::string ext = std::string(".") + format;
      EXPECT_EQ(names, (std::vector<std::string>{"r-0001" + ext, "r-0002" + ext, "r-0002_02" + ext,
                                                 "r-0003" + ext}));
      // Named first to last in the order of the pages, whichever thread drew them.
      EXPECT_NE(run.err.find((out / "r-0001").string() + ext + " ... " + (out / "r-0003").string() +
                             ext + ": 3 pages in 4 files\n"),
                std::string::npos)
          << run.err;
      // The next number of threads writes to the same folder. Files left from this run would hide
      // any that it fails to write.
      std::filesystem::remove_all(out);
    }
  }
}

TEST(KxviewFit, ThreadsWrapThePagesAsOneDoes) {
  TempDir dir;
  std::string text;
  for (int page = 1; page <= 6; ++page) {
    // The even pages hold one line of 6000, 12000 and 18000 characters, so the threads get unequal
    // work and may finish out of order, while the message and the PDF must stay in page order.
    text += page % 2 == 0 ? Scrambled(3000 * static_cast<std::size_t>(page)) + "\n" : Lines(10);
    text += "\f";
  }
  WriteFile(dir / "in.txt", text);
  const std::map<std::string, std::string> env = {{"KXV_MIN_CHUNK_PAGES", "1"},
                                                  {"SOURCE_DATE_EPOCH", "1700000000"}};
  std::string first;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const std::string out = dir / (std::string("out") + jobs + ".pdf");
    const RunResult run =
        RunKxview({"render", dir / "in.txt", "-o", out, "--paper", "letter", "--jobs", jobs}, env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("3 pages wrapped (pages 2, 4, 6)"), std::string::npos) << run.err;
    if (first.empty()) {
      first = ReadFile(out);
    } else {
      // Wrapping must not depend on how the pages were shared out: the whole files are compared,
      // not only their text.
      EXPECT_TRUE(ReadFile(out) == first) << "four threads draw another PDF than one";
    }
  }
}

}  // namespace
}  // namespace kxv::test
