// Joining PDFs of the PDF output: the joined file passes qpdf's check,
// holds every page in order with its size, text and fonts, keeps the
// first part's title; damaged parts give a message and no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bdt/pdf_join.h"
#include "bdt/pdf_lexer.h"
#include "tests/bdt/output_pdf_util.h"

namespace kxv::test {
namespace {

// Parts are drawn with the PDF output from these specs, joined with JoinPdfParts, and the joined
// file is then compared with its parts through what the poppler tools, qpdf and mutool report. For
// the failure cases the bytes of a good part are altered and the message is checked. The last two
// tests work one level lower: they write a single value to a file, parse it through PdfSource and
// PdfLexer, and look at what is written back or thrown.
struct PartSpec {
  std::vector<std::u16string> pages;
  uint16_t local_id;  // 6: bold
  uint16_t font_id;   // 53248: Japanese
  double width, height;
  std::string title;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A failed run gives a marker text, which shows up in the comparison where a page's text was
// expected.
std::string PageText(const std::string& pdf, int page) {
  const auto text = RunTool("pdftotext -layout -f " + std::to_string(page) + " -l " +
                            std::to_string(page) + " " + Quote(pdf) + " -");
  return text.value_or("<pdftotext failed>");
}

std::string PageSize(const std::string& pdf, int page) {
  const auto info = RunTool("pdfinfo -f " + std::to_string(page) + " -l " +
                            std::to_string(page) + " " + Quote(pdf));
  // The key has to match pdfinfo's padding of the page number to four columns: page 1 is "Page
  // 1 size", and page 12 has two blanks fewer before its last digit than a one-digit page has
  // before its own plus one. Page numbers must have at most four digits, because the unsigned
  // subtraction would wrap beyond that.
  return info ? PdfInfoField(*info, "Page " + std::string(4 - std::to_string(page).size(), ' ') +
                                        std::to_string(page) + " size")
              : "<pdfinfo failed>";
}

// The names of the fonts pdffonts lists, without the subset prefix.
std::set<std::string> FontNames(const std::string& pdf) {
  std::set<std::string> names;
  const auto out = RunTool("pdffonts " + Quote(pdf));
  if (!out) return names;
  std::istringstream in(*out);
  std::string line;
  for (int i = 0; std::getline(in, line); ++i) {
    // The first two lines are the column heads and the dashes below them.
    if (i < 2 || line.empty()) continue;
    std::string name = line.substr(0, line.find(' '));
    // Subset tags can differ between files for the same face. Without them, the names from the
    // parts and from the joined file can be compared as sets.
    if (name.size() > 7 && name[6] == '+') name = name.substr(7);
    names.insert(name);
  }
  return names;
}

class PdfJoin : public OutputPdf {
 protected:
  void SetUp() override {
    OutputPdf::SetUp();
    if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  }

  // Draws one PDF for each spec and returns the paths in the same order. The names depend on the
  // index alone, so a second call in the same test overwrites the parts of the first; finish with
  // one set before making the next.
  std::vector<std::string> MakeParts(const std::vector<PartSpec>& specs) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const PartSpec& s = specs[i];
      const std::string path = dir.File("part" + std::to_string(i) + ".pdf");
      bdt::OutputOptions o = PdfOptions(path, s.width, s.height);
      o.title = s.title;
      Draw(o, s.pages, s.local_id, s.font_id);
      paths.push_back(path);
    }
    return paths;
  }
};

// The parentheses and the backslash in the title have special meaning in a PDF literal string, so
// this title also tests that escapes survive the join.
const PartSpec kLatin{{u"First page\nof the Latin part\n", u"Second page\n", u"Third\n"},
                      5, 416, 612, 792, "report (final) \\ v2.txt"};
const PartSpec kCjk{{u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\n", u"\u4E2D\u6587\n"},
                    5, 53248, 595, 842, "other title"};
const PartSpec kBold{{u"Bold words here\n"}, 6, 416, 792, 612, "bold"};
const PartSpec kSmall{{u"x\n", u"y\n", u"z\n", u"w\n"}, 3, 416, 300, 400, "small"};

TEST_F(PdfJoin, JoinedFileHoldsEveryPartsPagesInOrder) {
  struct Case {
    const char* name;
    std::vector<PartSpec> parts;
  };
  const Case cases[] = {
      {"one part", {kLatin}},
      {"two parts", {kLatin, kCjk}},
      {"five parts", {kCjk, kLatin, kBold, kSmall, kLatin}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> parts = MakeParts(c.parts);
    const std::string joined = dir.File("joined.pdf");
    std::string error;
    ASSERT_TRUE(bdt::JoinPdfParts(parts, joined, &error)) << error;
    EXPECT_TRUE(RunTool("qpdf --check " + Quote(joined))) << "qpdf --check failed";

    const auto info = RunTool("pdfinfo " + Quote(joined));
    ASSERT_TRUE(info);
    const auto first_info = RunTool("pdfinfo " + Quote(parts[0]));
    ASSERT_TRUE(first_info);
    // The joined file takes its document information from the first part, whatever the later parts
    // hold.
    EXPECT_EQ(PdfInfoField(*info, "Title"), c.parts[0].title);
    EXPECT_EQ(PdfInfoField(*info, "Producer"), PdfInfoField(*first_info, "Producer"));
    EXPECT_EQ(PdfInfoField(*info, "CreationDate"), PdfInfoField(*first_info, "CreationDate"));

    // Counts pages through the whole joined file, while k starts again in each part. With kLatin
    // and kCjk, the first page of kCjk is page 4 of the joined file and page 1 of its part.
    int page = 0;
    std::set<std::string> part_fonts;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      for (std::size_t k = 0; k < c.parts[p].pages.size(); ++k) {
        ++page;
        SCOPED_TRACE("page " + std::to_string(page));
        const int in_part = static_cast<int>(k) + 1;
        EXPECT_EQ(PageText(joined, page), PageText(parts[p], in_part));
        EXPECT_EQ(PageSize(joined, page), PageSize(parts[p], in_part));
      }
      const auto fonts = FontNames(parts[p]);
      part_fonts.insert(fonts.begin(), fonts.end());
    }
    EXPECT_EQ(PdfInfoField(*info, "Pages"), std::to_string(page));
    // Both sides are sets, so a face used by several parts, or by kLatin appearing twice, counts
    // once. This compares which faces are present, not how many copies are embedded.
    EXPECT_EQ(FontNames(joined), part_fonts);
  }
}

TEST_F(PdfJoin, OutlineHasAnEntryPerPartAtItsFirstPage) {
  if (!HaveTool("mutool")) GTEST_SKIP() << "mutool is not installed";
  const std::vector<std::string> parts = MakeParts({kLatin, kCjk, kSmall});
  const std::string joined = dir.File("outlined.pdf");
  // Titles that need the text string's two-byte form and its escapes.
  const std::vector<std::string> titles = {"r\xC3\xA9sum\xC3\xA9 (1).prn", "\xE6\x97\xA5\xE6\x9C\xAC.txt",
                                           "back\\slash \xF0\x9F\x98\x80"};
  std::string error;
  ASSERT_TRUE(bdt::JoinPdfParts(parts, joined, &error, &titles)) << error;
  EXPECT_TRUE(RunTool("qpdf --check " + Quote(joined))) << "qpdf --check failed";
  const auto outline = RunTool("mutool show " + Quote(joined) + " outline");
  ASSERT_TRUE(outline);
  // The parts have 3, 2 and 4 pages, so they begin at pages 1, 4 and 6 of the joined file.
  EXPECT_EQ(*outline, "|\t\"" + titles[0] + "\"\t#page=1&view=Fit\n"
                      "|\t\"" + titles[1] + "\"\t#page=4&view=Fit\n"
                      "|\t\"back\\\\slash \xF0\x9F\x98\x80\"\t#page=6&view=Fit\n");  // mutool escapes the backslash
  // Without titles the join makes no outline.
  ASSERT_TRUE(bdt::JoinPdfParts(parts, joined, &error)) << error;
  // The "?" keeps a failed mutool run from passing for an empty outline.
  EXPECT_EQ(RunTool("mutool show " + Quote(joined) + " outline").value_or("?"), "");
}

TEST_F(PdfJoin, DamagedPartGivesAMessageAndNoFile) {
  const std::vector<std::string> good = MakeParts({kLatin, kSmall});
  const std::string bytes = ReadFile(good[1]);
  // The leading line feed keeps this search from stopping at the "xref" inside "startxref".
  const std::size_t table = bytes.rfind("\nxref\n");
  const std::size_t startxref = bytes.rfind("startxref\n");
  // Finds the first table entry in use. The ten digits of its object's offset stand directly
  // before this match, hence entry - 10 below.
  const std::size_t entry = bytes.find(" 00000 n ", table);
  ASSERT_NE(table, std::string::npos);
  ASSERT_NE(startxref, std::string::npos);
  ASSERT_NE(entry, std::string::npos);

  std::string moved_offset = bytes;
  // Ten digits replace ten, so the other bytes stay where the table says they are and this one
  // entry is the sole damage.
  moved_offset.replace(entry - 10, 10, "0000000020");
  std::string no_table = bytes;
  // table is the position of the line feed, so the keyword itself starts one byte later.
  no_table.replace(table + 1, 4, "xxxx");
  std::string bad_startxref = bytes;
  // The number follows the ten characters of "startxref\n". Its value is the position of the xref
  // keyword, table + 1, which gives the count of digits to overwrite without reading them.
  bad_startxref.replace(startxref + 10, std::to_string(table + 1).size(),
                        std::string(std::to_string(table + 1).size(), '9'));
  std::string open_string = bytes;
  const std::size_t title = open_string.find("/Title (");
  ASSERT_NE(title, std::string::npos);
  // The title "small" is now read as a hex string, and its first letter is no hex digit.
  open_string.replace(title, 8, "/Title <");
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"truncated", bytes.substr(0, bytes.size() / 2), "incomplete"},
      {"no table", no_table, "no cross-reference table"},
      {"startxref past the end", bad_startxref, "startxref"},
      {"offset that points elsewhere", moved_offset, "does not point at that object"},
      {"hex string with junk", open_string, "hex string"},
      {"not a PDF", "hello\n", "PDF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = dir.File("damaged.pdf");
    WriteFile(damaged, c.bytes);
    const std::string joined = dir.File("joined.pdf");
    std::string error;
    // The intact part comes first, so the message has to name the second path and not merely the
    // first one given. No join in this test succeeds, so joined.pdf must be absent after each
    // case.
    EXPECT_FALSE(bdt::JoinPdfParts({good[0], damaged}, joined, &error));
    EXPECT_NE(error.find("'" + damaged + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(joined));
  }
}

TEST_F(PdfJoin, UnwritableOutputIsNamed) {
  const std::vector<std::string> parts = MakeParts({kSmall});
  // The folder "missing" is not created, so the output cannot be opened although its part is good.
  const std::string joined = dir.File("missing/joined.pdf");
  std::string error;
  EXPECT_FALSE(bdt::JoinPdfParts(parts, joined, &error));
  EXPECT_NE(error.find(joined), std::string::npos) << error;
}

// Values read and written back unchanged, but for renumbered references.
TEST(PdfLexer, ValuesRoundTripWithReferencesRenumbered) {
  struct Case {
    const char* name;
    std::string text;
    std::string written;
  };
  // The renumbering adds 100, so "1 0 R" becomes "101 0 R". The generation is written as 0, which
  // turns "2 5 R" into "102 0 R", while a 3 with no generation and R after it stays a plain
  // integer. Strings and comments come back as they were, even where they look like references.
  const Case cases[] = {
      {"nested and escaped parentheses", "(a\\)b(c(d))\\\\) ", "(a\\)b(c(d))\\\\)"},
      {"hex string and name", "<< /K <0a1B> /N /x#20y >>", "<< /K <0a1B> /N /x#20y >>"},
      {"comment inside a dictionary", "<< /Type /Page % 1\n /Parent 4 0 R >>",
       "<< /Type /Page % 1\n /Parent 104 0 R >>"},
      {"references in an array", "[ 1 0 R 2 5 R 3 ]", "[ 101 0 R 102 0 R 3 ]"},
      {"two integers are no reference", "[ 7 0 ]", "[ 7 0 ]"},
      {"string holding what looks like a reference", "(5 0 R)", "(5 0 R)"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("value.txt");
    WriteFile(path, c.text);
    bdt::PdfSource source(path);
    bdt::PdfLexer lexer(source);
    const bdt::PdfValue value = bdt::ParsePdfValue(lexer);
    std::string out;
    bdt::WritePdfValue(value, [](uint32_t n) { return n + 100; }, out);
    EXPECT_EQ(out, c.written);
  }
}

TEST(PdfLexer, MalformedValuesThrow) {
  // The dictionary "<< 3 4 >>" fails because a key must be a name, and "endobj" because it is a
  // keyword and not a value. In "[ 1 ] ]" the first parse succeeds and the second one meets the
  // stray bracket.
  const std::string cases[] = {"(unterminated", "<< /A 1", "<< 3 4 >>", "[ 1 ] ]",
                               "<12x4>",        "endobj",  std::string(300, '[')};
  ScratchDir dir;
  for (const std::string& text : cases) {
    // The cut keeps the 300 brackets of the last case from filling the trace.
    SCOPED_TRACE(text.substr(0, 20));
    const std::string path = dir.File("value.txt");
    WriteFile(path, text);
    bdt::PdfSource source(path);
    bdt::PdfLexer lexer(source);
    EXPECT_THROW(
        {
          bdt::ParsePdfValue(lexer);
          // A stray close after a whole value is found by whoever reads on.
          if (lexer.Peek().kind != bdt::PdfToken::Kind::kEnd) bdt::ParsePdfValue(lexer);
        },
        bdt::PdfSyntaxError);
  }
}

}  // namespace
}  // namespace kxv::test
