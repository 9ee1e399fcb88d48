// kxview render, run as a user would, on the bundled samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using Names = std::vector<std::string>;

// The sample's own extension stays in the name, so "report.prn" is compared with
// "expected/report.prn.txt".
std::string Expected(const std::string& sample) {
  return ReadFile(std::string(KXV_SAMPLES_DIR) + "/expected/" + sample + ".txt");
}

// The pages of a text render: what stands before each form feed.
std::vector<std::string> Pages(const std::string& text) {
  // Each page is the text from `start` up to the next form feed, which is itself dropped: "a\fb\f"
  // gives "a" and "b". An empty text gives no pages.
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1) {
    pages.push_back(text.substr(start, ff - start));
  }
  // After the last form feed `start` must sit at the very end. This is an EXPECT because the
  // ASSERT macros return without a value and so only compile in void functions; the pages found
  // are returned even when it fails.
  EXPECT_EQ(start, text.size()) << "text after the last form feed";
  return pages;
}

// Standard error is folded in, so that a failing match prints what pdfinfo complained of. The path
// is put between single quotes and must hold none itself.
std::string PdfInfo(const std::string& pdf) { return Capture("pdfinfo '" + pdf + "' 2>&1"); }

// `args` are added after the input and output of the command line; an empty list renders with the
// defaults.
struct TextCase {
  const char* name;
  const char* sample;
  std::vector<std::string> args;
};

const TextCase kTextCases[] = {
    {"report with escape sequences", "report.prn", {}},
    {"code page 437 listing with CRLF", "listing437.txt", {"--code-page", "437"}},
    {"utf-8 Japanese, Korean and Chinese", "cjk-utf8.txt", {}},
    {"utf-16 with a character outside the basic plane", "utf16le.txt", {}},
};

TEST(KxviewRender, TextOfEverySampleIsItsExpectedText) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args{"render", Sample(c.sample), "-o", dir / "out.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunKxview(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(dir / "out.txt"), Expected(c.sample));
    // The output must be the only file in the folder, so a leftover working file would fail here
    // too.
    EXPECT_EQ(dir.List(), Names{"out.txt"});
  }
}

TEST(KxviewRender, TextToStandardOutput) {
  // "-" has no extension to tell the format by, so --format names it.
  const RunResult run = RunKxview({"render", Sample("report.prn"), "--format", "txt", "-o", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Expected("report.prn"));
  EXPECT_EQ(run.err, "");  // nothing to report when writing to standard output
}

TEST(KxviewRender, PageSelectionsGiveThosePagesInOrder) {
  const std::vector<std::string> all = Pages(Expected("report.prn"));
  // The cases index pages 0 to 3, so the test must stop here if the expected text has any other
  // number of pages.
  ASSERT_EQ(all.size(), 4u);
  // `pages` counts from 1 as the user does, `want` from 0. "4,1" wants {0, 3}: the selection is a
  // set, written in the document's order and not in the order asked for.
  const struct {
    const char* name;
    const char* pages;
    std::vector<int> want;  // from 0
  } cases[] = {
      {"one page", "3", {2}},
      {"range", "2-3", {1, 2}},
      {"open range", "3-", {2, 3}},
      {"list out of order", "4,1", {0, 3}},
      {"the page a form length ends", "4", {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunKxview(
        {"render", Sample("report.prn"), "--format", "txt", "-o", "-", "--pages", c.pages});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string want;
    // Pages() took the form feeds off, so each one is put back for the comparison.
    for (int k : c.want) want += all[static_cast<std::size_t>(k)] + "\f";
    EXPECT_EQ(run.out, want);
  }
}

TEST(KxviewRender, HighlightKeepsEveryCharacter) {
  for (const char* flag : {"", "--ignore-case"}) {
    SCOPED_TRACE(flag);
    std::vector<std::string> args{"render", Sample("report.prn"), "--format", "txt", "-o",
                                  "-",      "--highlight",        "inspected"};
    // The empty flag stands for a run without the option; passed on, it would reach kxview as an
    // empty argument.
    if (*flag != 0) args.push_back(flag);
    const RunResult run = RunKxview(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Expected("report.prn"));
  }
}

TEST(KxviewRender, AHighlightHoldingLayoutCodesKeepsThePages) {
  // Lines "...O", "r", with escapes and form feeds between: each hit of
  // the highlight holds line feeds, and some an escape sequence.
  TempDir dir;
  std::string doc;
  for (int i = 0; i < 150; ++i) {
    doc += "line " + std::to_string(i) + " O\nr\n";
    // The literals are split because a hex escape takes every hex digit that follows: in "\x1bEr"
    // the E would become part of the number, as would the F in "\x1bF".
    if (i % 7 == 0)
      doc +=
          "O\x1b"
          "Er\x1b"
          "F\n";
    if (i % 40 == 39) doc += "\f";
  }
  WriteFile(dir / "doc.txt", doc);
  // The render without a highlight is the reference for every marked one below, so the test needs
  // no page count of its own.
  const RunResult plain = RunKxview({"render", dir / "doc.txt", "--format", "txt", "-o", "-"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // In the bytes, the first text stands in all 150 rounds, the second in the 22 where i is a
  // multiple of 7. The third stands after rounds 39 and 79 only: round 119 is also a multiple of
  // 7, so its form feed follows an escape line instead of "r\n".
  for (const char* highlight : {"O\nr\n",
                                "O\x1b"
                                "Er",
                                "r\n\x0c"}) {
    SCOPED_TRACE(highlight);
    const RunResult marked = RunKxview(
        {"render", dir / "doc.txt", "--format", "txt", "-o", "-", "--highlight", highlight});
    ASSERT_EQ(marked.status, 0) << marked.err;
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts.
    EXPECT_TRUE(marked.out == plain.out);
    const RunResult pdf =
        RunKxview({"render", dir / "doc.txt", "-o", dir / "doc.pdf", "--highlight", highlight});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    // The text render ends each page with a form feed, so their count is the number of pages the
    // PDF must have.
    const std::size_t pages =
        static_cast<std::size_t>(std::count(plain.out.begin(), plain.out.end(), '\f'));
    EXPECT_NE(PdfInfo(dir / "doc.pdf").find("Pages:           " + std::to_string(pages)),
              std::string::npos);
  }
}

TEST(KxviewRender, PdfHasEveryPageAndItsText) {
  TempDir dir;
  const RunResult run = RunKxview({"render", Sample("report.prn"), "-o", dir / "report.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.List(), Names{"report.pdf"});
  EXPECT_NE(run.err.find("report.pdf: 4 pages"), std::string::npos) << run.err;
  const std::string info = PdfInfo(dir / "report.pdf");
  EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
  // 612 x 792 points is 8.5 x 11 inches at 72 points to the inch, the size used when no --paper is
  // given.
  EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
  const std::string text = Capture("pdftotext -layout '" + (dir / "report.pdf") + "' - 2>&1");
  EXPECT_NE(text.find("QUARTERLY INVENTORY REPORT"), std::string::npos) << text;
  EXPECT_NE(text.find("SIGN-OFF LOG"), std::string::npos) << text;
}

TEST(KxviewRender, PaperSizeAndOrientation) {
  // Sizes are in points, 72 to the inch. 100 mm is 100 / 25.4 * 72 = 283.465, and A4's 210 mm
  // gives 595.276 the same way. Landscape swaps the width and height of the default paper.
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* size;
  } cases[] = {
      {"a4", {"--paper", "a4"}, "595.276 x 841.89 pts"},
      {"letter sideways", {"--landscape"}, "792 x 612 pts"},
      {"legal", {"--paper", "legal"}, "612 x 1008 pts"},
      {"given in millimetres", {"--paper", "100x200mm"}, "283.465 x 566.929 pts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args{"render", Sample("cjk-utf8.txt"), "-o", dir / "out.pdf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunKxview(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string info = PdfInfo(dir / "out.pdf");
    EXPECT_NE(info.find(c.size), std::string::npos) << info;
  }
}

// Each byte goes through uint8_t first, since a signed char of 0x80 or more would spread its sign
// over the higher bits. The bytes 00 00 01 A9 give 256 + 169 = 425. The caller checks that four
// bytes stand at `at`.
uint32_t BigEndian32(const std::string& b, std::size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

TEST(KxviewRender, PngWritesOneFilePerPageNamedByPage) {
  TempDir dir;
  const RunResult run = RunKxview(
      {"render", Sample("report.prn"), "-o", dir / "r.png", "--pages", "1,3", "--dpi", "50"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The number in a name is the page's own, so leaving out page 2 leaves a gap. The loop reads
  // these files, hence the ASSERT.
  ASSERT_EQ(dir.List(), (Names{"r-0001.png", "r-0003.png"}));
  for (const char* name : {"r-0001.png", "r-0003.png"}) {
    SCOPED_TRACE(name);
    const std::string png = ReadFile(dir / name);
    // The 8-byte signature, the chunk's length and its type take 16 bytes; width and height follow
    // at 16 and 20, so 24 bytes are needed.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(BigEndian32(png, 16), 425u);  // 8.5 in at 50 dpi
    EXPECT_EQ(BigEndian32(png, 20), 550u);  // 11 in
  }
}

// The resolution reaches the file, so that the page opens and prints at
// its size; a page without colour is greyscale.
TEST(KxviewRender, PngCarriesTheResolutionAndIsGreyWithoutAHighlight) {
  // pHYs counts pixels per metre as a whole number: 150 / 0.0254 = 5905.5 is rounded to 5906, and
  // 75 / 0.0254 = 2952.8 to 2953. Colour type 0 is greyscale and 2 is RGB.
  const struct {
    const char* name;
    std::vector<std::string> args;
    uint32_t per_metre;
    int colour_type;
  } cases[] = {
      {"default 150 dpi", {}, 5906, 0},
      {"75 dpi", {"--dpi", "75"}, 2953, 0},
      {"150 dpi, a hit on the page", {"--highlight", "QUARTERLY"}, 5906, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args{
        "render", Sample("report.prn"), "-q", "-o", dir / "r.png", "--pages", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunKxview(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string png = ReadFile(dir / "r-0001.png");
    // The signature (8) and the whole IHDR chunk (25) make 33 bytes. The colour type is at 25,
    // after width, height and the bit depth at 24.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(static_cast<uint8_t>(png[25]), c.colour_type);
    const std::size_t phys = png.find("pHYs");
    ASSERT_NE(phys, std::string::npos) << "no pHYs chunk";
    // PNG requires pHYs to come before the image data.
    ASSERT_LT(phys, png.find("IDAT"));
    // From the chunk's type on: 4 bytes of name, 4 for x, 4 for y and one for the unit, 13 in all.
    ASSERT_GE(png.size(), phys + 13);
    EXPECT_EQ(BigEndian32(png, phys + 4), c.per_metre);
    EXPECT_EQ(BigEndian32(png, phys + 8), c.per_metre);
    EXPECT_EQ(png[phys + 12], 1) << "unit: the metre";
  }
}

TEST(KxviewRender, SvgWritesOneFilePerPage) {
  TempDir dir;
  const RunResult run = RunKxview({"render", Sample("utf16le.txt"), "-o", dir / "u.svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(dir.List(), (Names{"u-0001.svg", "u-0002.svg"}));
  EXPECT_NE(ReadFile(dir / "u-0001.svg").find("<svg"), std::string::npos);
}

TEST(KxviewRender, DefaultOutputIsTheInputsNameInTheCurrentFolder) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    Names files;
  } cases[] = {
      {"pdf by default", {}, {"report.pdf"}},
      {"text by format", {"--format", "txt"}, {"report.txt"}},
      {"png by format", {"--format", "png", "--pages", "2", "--dpi", "20"}, {"report-0002.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args{"render", Sample("report.prn"), "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // With no -o the output lands in the current folder, so the run is started inside the
    // temporary one.
    const RunResult run = RunKxview(args, {}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.List(), c.files);
  }
}

TEST(KxviewRender, FormatFromTheOutputsExtension) {
  TempDir dir;
  // The upper-case extension must choose text as ".txt" does; with no format recognised, the
  // default would be a PDF.
  const RunResult run = RunKxview({"render", Sample("report.prn"), "-o", dir / "x.TXT", "-q"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "x.TXT"), Expected("report.prn"));
}

TEST(KxviewRender, PipedStandardErrorShowsNoProgress) {
  TempDir dir;
  // Run without -q, so that the missing carriage returns and escapes come from standard error not
  // being a terminal, and not from silence asked for.
  const RunResult run =
      RunKxview({"render", Sample("listing437.txt"), "--code-page", "437", "-o", dir / "l.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
}

TEST(KxviewRender, TraceGoesToTheFileAskedFor) {
  TempDir dir;
  const RunResult run = RunKxview(
      {"render", Sample("report.prn"), "-o", dir / "r.txt", "-q", "--trace", dir / "trace.log"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string trace = ReadFile(dir / "trace.log");
  EXPECT_NE(trace.find("AscScnFile - ENTER"), std::string::npos);
  EXPECT_NE(trace.find("ASCCvtFile - ENTER"), std::string::npos);
  EXPECT_NE(trace.find("---- ESCC    20"), std::string::npos);
}

TEST(KxviewRender, FontNameChoosesTheFace) {
  TempDir dir;
  const RunResult run = RunKxview(
      {"render", Sample("report.prn"), "-o", dir / "r.pdf", "--font-name", "DejaVu Serif"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string fonts = Capture("pdffonts '" + (dir / "r.pdf") + "' 2>&1");
  // The PDF's font names carry no blanks, so "DejaVu Serif" is looked for as "DejaVuSerif". The
  // listing covers the whole file, so one monospaced face left on any page fails the next check.
  EXPECT_NE(fonts.find("DejaVuSerif"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find("Mono"), std::string::npos) << fonts;
}

TEST(KxviewRender, MarginsMoveTheText) {
  // The same page drawn with a wider left margin: pdftotext -bbox gives
  // the left edge of the first word.
  auto LeftEdge = [](const std::string& pdf) {
    const std::string xml = Capture("pdftotext -bbox -f 1 -l 1 '" + pdf + "' - 2>&1");
    const std::size_t word = xml.find("<word xMin=\"");
    EXPECT_NE(word, std::string::npos) << xml;
    // 12 is the length of `<word xMin="`, and stod stops at the closing quote. The EXPECT above
    // does not end the lambda, so a missing word must give 0.0 here: npos + 12 would wrap round to
    // 11 and parse unrelated text.
    return word == std::string::npos ? 0.0 : std::stod(xml.substr(word + 12));
  };
  TempDir dir;
  ASSERT_EQ(RunKxview({"render", Sample("utf16le.txt"), "-o", dir / "a.pdf"}).status, 0);
  ASSERT_EQ(
      RunKxview({"render", Sample("utf16le.txt"), "-o", dir / "b.pdf", "--margin-left", "1.5in"})
          .status,
      0);
  // Half an inch by default, an inch and a half here: 72 points more.
  EXPECT_NEAR(LeftEdge(dir / "b.pdf") - LeftEdge(dir / "a.pdf"), 72.0, 2.0);
}

}  // namespace
}  // namespace kxv::test
