// The plain-text output: what a page's calls become in the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "tests/bdt/output_driver.h"
#include "tests/bdt/output_tools.h"

namespace kxv::test {
namespace {

// Plays pages into a plain-text sink and compares the whole file with the bytes expected. Each
// test opens its sink through OpenText, drives it with an OutputDriver or with direct BDT calls on
// the driver's handle, calls Finish and only then reads the file. The tables cover how text is
// encoded and laid out in cells, and the later tests cover which calls count: those outside a
// page, with imaging off, after Finish, or with a page still open.
std::unique_ptr<bdt::OutputSink> OpenText(const std::string& path) {
  bdt::OutputOptions o;
  o.format = bdt::OutputFormat::kText;
  o.path = path;
  std::string error;
  auto sink = bdt::OpenOutput(o, &error);
  // Only records the failure, since a function with a result cannot use ASSERT; the callers check
  // for null before they use the sink.
  EXPECT_NE(sink, nullptr) << error;
  return sink;
}

// The form feed ends each page and does not merely separate pages, so the last one has it too. No
// line feed is added before it: "AB\nCD" ends as "CD\f".
TEST(OutputTextSink, PagesBecomeLinesAndFormFeeds) {
  struct Case {
    const char* name;
    std::vector<std::u16string> pages;
    std::string expected;
  };
  // Some literals are split because a hex escape takes every hex digit after it: "\x02ab" in one
  // piece would be read as a single escape.
  const Case cases[] = {
      {"one line", {u"AB\n"}, "AB\n\f"},
      {"text after the last line feed", {u"AB\nCD"}, "AB\nCD\f"},
      {"empty lines keep their line feeds", {u"A\n\n\nB\n"}, "A\n\n\nB\n\f"},
      {"an empty page is a form feed", {u"A\n", u"", u"B\n"}, "A\n\f\fB\n\f"},
      {"a hit is written as it stands",
       {u"x\x02"
        u"ab\x03y\n"},
       "xaby\n\f"},
      {"non-ASCII as UTF-8",
       {u"\u00C4\u0416\u65E5\U0001F600\n"},
       "\xC3\x84\xD0\x96\xE6\x97\xA5\xF0\x9F\x98\x80\n\f"},
      {"a lone surrogate becomes U+FFFD",
       {std::u16string(u"a") + char16_t(0xD800) + u"b"},
       "a\xEF\xBF\xBD"
       "b\f"},
      {"control units in a run are kept",
       {u"a\x01\x1A\x7F"
        u"b"},
       "a\x01\x1A\x7F"
       "b\f"},
      {"text beyond the page edge is kept",
       {std::u16string(300, u'x')},
       std::string(300, 'x') + "\f"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so opening the output must replace what the case before left
    // there.
    const std::string path = dir.File("out.txt");
    auto sink = OpenText(path);
    ASSERT_NE(sink, nullptr);
    {
      OutputDriver driver(sink.get());
      driver.BindFonts();
      driver.DrawDocument(c.pages);
    }
    std::string error;
    ASSERT_TRUE(sink->Finish(&error)) << error;
    EXPECT_EQ(ReadFile(path), c.expected);
    EXPECT_EQ(sink->PagesEmitted(), c.pages.size());
    EXPECT_EQ(sink->Files(), std::vector<std::string>{path});
  }
}

// Tab stops lie every eight cells: "ab" ends at cell 2 and gets six blanks, 300 letters get four
// to reach 304. When cells are overprinted the later character wins, except that a blank or an
// underscore leaves a letter standing. Stepping back into a wide character and writing there
// leaves a blank for its first half.
TEST(OutputTextSink, TabsAndOverprintsAreLaidOutInCells) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string expected;
  };
  const Case cases[] = {
      {"tab to the next stop", u"ab\tc\n", "ab      c\n"},
      {"tab from a stop", u"abcdefgh\tx", "abcdefgh        x"},
      {"tab at the line's start", u"\tx", "        x"},
      {"two tabs", u"a\t\tb", "a               b"},
      {"a wide character counts two", u"\u65E5\u672C\tx", "\xE6\x97\xA5\xE6\x9C\xAC    x"},
      {"tabs far beyond the page edge", std::u16string(300, u'x') + u"\ty",
       std::string(300, 'x') + "    y"},
      {"carriage return and underscores", u"HELLO\r_____\n", "HELLO\n"},
      {"carriage return, then letters", u"abc\rX", "Xbc"},
      {"carriage return, then blanks", u"ab\r  \n", "ab\n"},
      {"struck over itself", u"N\bNA\bA", "NA"},
      {"underscore, then the letter", u"_\bx", "x"},
      {"the letter, then an underscore", u"x\b_", "x"},
      {"two other characters", u"a\bb", "b"},
      {"back never passes the start", u"\b\bab", "ab"},
      {"back from a tab stop", u"a\t\bx", "a      x"},
      {"over half a wide character", u"\u65E5\bx", " x"},
      {"trailing blanks are kept", u"ab  \n", "ab  \n"},
      {"a mark stays with its letter", u"e\u0301x", "e\xCC\x81x"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("out.txt");
    auto sink = OpenText(path);
    ASSERT_NE(sink, nullptr);
    {
      OutputDriver d(sink.get());
      d.BindFonts();
      d.DrawPageWithMoves(c.text);
    }
    ASSERT_TRUE(sink->Finish(nullptr));
    // Each case is one page, so the closing form feed is added here and kept out of the table.
    EXPECT_EQ(ReadFile(path), c.expected + "\f");
  }
}

// Emphasis and underlining leave no trace in the text: each character comes out once, with no
// backspaces, underscores or separator between the runs.
TEST(OutputTextSink, StruckRunsAreTheirText) {
  ScratchDir dir;
  auto sink = OpenText(dir.File("out.txt"));
  ASSERT_NE(sink, nullptr);
  {
    OutputDriver d(sink.get());
    d.BindFonts();
    BDT_PAG_Begin(d.h(), 0);
    BDT_PTX_WriteStruck(d.h(), u"NAME", 4, kBdtStruckEmphasised, 0);
    BDT_PTX_WriteStruck(d.h(), u"x", 1, kBdtStruckUnderlined, 1);
    BDT_PAG_End(d.h());
  }
  ASSERT_TRUE(sink->Finish(nullptr));
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "NAMEx\f");
}

// Down, nowhere and up (240, 0 and -240) each give one line feed, even on a page with no text and
// no fonts bound.
TEST(OutputTextSink, EveryMoveDownIsALineFeedWhateverItsDistance) {
  ScratchDir dir;
  auto sink = OpenText(dir.File("out.txt"));
  ASSERT_NE(sink, nullptr);
  OutputDriver d(sink.get());
  BDT_PAG_Begin(d.h(), 0);
  BDT_PPS_RMB(d.h(), 240);
  BDT_PPS_RMB(d.h(), 0);
  BDT_PPS_RMB(d.h(), -240);
  BDT_PAG_End(d.h());
  ASSERT_TRUE(sink->Finish(nullptr));
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "\n\n\n\f");
}

TEST(OutputTextSink, NothingOutsideAPageAndNothingWhileImagingIsOff) {
  ScratchDir dir;
  auto sink = OpenText(dir.File("out.txt"));
  ASSERT_NE(sink, nullptr);
  // Declared after the sink and so destroyed before it, which keeps the pointer handed to the
  // driver valid for the driver's whole life.
  OutputDriver d(sink.get());
  BDT_PTX_Write(d.h(), u"before", 6, 0);
  BDT_PPS_RMB(d.h(), 240);
  BDT_DOC_Imaging(d.h(), 0);
  // With imaging off the page leaves neither text nor a form feed, and it is not counted in
  // PagesEmitted.
  d.DrawPage(u"scanned\n");
  BDT_DOC_Imaging(d.h(), 1);
  d.DrawPage(u"drawn\n");
  ASSERT_TRUE(sink->Finish(nullptr));
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "drawn\n\f");
  EXPECT_EQ(sink->PagesEmitted(), 1u);
}

TEST(OutputTextSink, FinishClosesAPageLeftOpenAndThenIgnoresCalls) {
  ScratchDir dir;
  auto sink = OpenText(dir.File("out.txt"));
  ASSERT_NE(sink, nullptr);
  OutputDriver d(sink.get());
  BDT_PAG_Begin(d.h(), 0);
  BDT_PTX_Write(d.h(), u"open", 4, 0);
  // Finish supplies the missing form feed and counts the page. The later page must change neither
  // the file nor the count, and a second Finish still succeeds.
  ASSERT_TRUE(sink->Finish(nullptr));
  d.DrawPage(u"late\n");
  EXPECT_TRUE(sink->Finish(nullptr));
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "open\f");
  EXPECT_EQ(sink->PagesEmitted(), 1u);
}

TEST(OutputTextSink, APageBegunTwiceClosesTheFirst) {
  ScratchDir dir;
  auto sink = OpenText(dir.File("out.txt"));
  ASSERT_NE(sink, nullptr);
  OutputDriver d(sink.get());
  BDT_PAG_Begin(d.h(), 0);
  BDT_PTX_Write(d.h(), u"a", 1, 0);
  // This Begin ends the page holding "a", which gives "a\f" and counts it. Of the two End calls
  // below, the first closes the page holding "b"; the second finds no page open and adds nothing.
  BDT_PAG_Begin(d.h(), 0);
  BDT_PTX_Write(d.h(), u"b", 1, 0);
  BDT_PAG_End(d.h());
  BDT_PAG_End(d.h());
  ASSERT_TRUE(sink->Finish(nullptr));
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "a\fb\f");
  EXPECT_EQ(sink->PagesEmitted(), 2u);
}

}  // namespace
}  // namespace kxv::test
