// The text layer of the PDF output as readers other than poppler's take
// it: every blank is a glyph, so lines copy with their columns; a glyph
// that a face shares between characters copies as the character drawn.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/bdt/output_pdf_util.h"

namespace kxv::test {
namespace {

// The lines MuPDF extracts from page 1, blanks at their ends removed.
std::vector<std::string> MupdfLines(const std::string& pdf) {
  const auto text = RunTool("mutool draw -q -F txt -o - " + Quote(pdf) + " 1");
  std::vector<std::string> lines;
  if (!text) return lines;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    const auto end = line.find_last_not_of(" \f");
    if (end != std::string::npos) lines.push_back(line.substr(0, end + 1));
  }
  return lines;
}

TEST_F(OutputPdf, LinesCopyWithTheirBlanks) {
  KXV_NEED_TOOL("mutool");
  const std::vector<std::string> lines = {
      "ACCOUNT  NAME        AMOUNT",
      "    indented by four",
      "  a   b    c     d",
      "        1,234.56    x",
  };
  std::u16string page;
  for (const std::string& l : lines) page += std::u16string(l.begin(), l.end()) + u"\n";
  for (uint16_t id : {1, 3, 5, 7}) {
    SCOPED_TRACE("local font id " + std::to_string(id));
    const std::string pdf = dir.File("blanks.pdf");
    Draw(PdfOptions(pdf), {page}, id);
    EXPECT_EQ(MupdfLines(pdf), lines);
  }
}

TEST_F(OutputPdf, WideCharactersInTheirFaceCopyWithoutGaps) {
  // A wide character's glyph is as wide as its two cells, so a reader
  // puts no blank between two of them, at every pitch.
  KXV_NEED_TOOL("mutool");
  const std::string line =
      "\xE3\x83\x9E\xE3\x83\x8B\xE3\x83\xA5\xE3\x82\xA2\xE3\x83\xAB "
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
  for (uint16_t id : {1, 3, 5, 7}) {
    SCOPED_TRACE("local font id " + std::to_string(id));
    const std::string pdf = dir.File("wide.pdf");
    Draw(PdfOptions(pdf), {u"\u30DE\u30CB\u30E5\u30A2\u30EB \u65E5\u672C\u8A9E\n"}, id, 53248);
    EXPECT_EQ(MupdfLines(pdf), std::vector<std::string>{line});
  }
}

TEST_F(OutputPdf, EveryFaceIsAnEmbeddedSubsetWithItsText) {
  const std::string pdf = dir.File("faces.pdf");
  // The Latin face, its bold, a CJK face of CFF outlines, a Thai face
  // and a combining mark through the shaper.
  Draw(PdfOptions(pdf), {u"plain e\u0301 \u65E5\u672C \u0E01\u0E34\n"}, 5);
  Draw(PdfOptions(dir.File("bold.pdf")), {u"bold \u65E5\n"}, 6);
  for (const std::string& file : {pdf, dir.File("bold.pdf")}) {
    const auto fonts = RunTool("pdffonts " + Quote(file));
    ASSERT_TRUE(fonts);
    std::istringstream in(*fonts);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    int faces = 0;
    for (; std::getline(in, line); ++faces) {
      SCOPED_TRACE(line);
      // name, then "+" after a six-letter tag; emb, sub and uni are the
      // three columns before the object number.
      EXPECT_EQ(line.find('+'), 6u);
      std::istringstream cols(line);
      std::vector<std::string> fields;
      for (std::string f; cols >> f;) fields.push_back(f);
      ASSERT_GE(fields.size(), 6u);
      const std::size_t n = fields.size();
      EXPECT_EQ(fields[n - 5], "yes");  // embedded
      EXPECT_EQ(fields[n - 4], "yes");  // a subset
      EXPECT_EQ(fields[n - 3], "yes");  // with ToUnicode
    }
    EXPECT_GE(faces, 2) << *fonts;
  }
}

TEST_F(OutputPdf, ACjkFaceIsEmbeddedWithTheGlyphsShownOnly) {
  // Four kanji of a face of 65,535 glyphs: a subset that kept a place for
  // every glyph would take some 50 KB, the four glyphs take a few.
  const std::string pdf = dir.File("small.pdf");
  Draw(PdfOptions(pdf), {u"\u65E5\u672C\u8A9E\u6587\n"}, 5, 53248);
  EXPECT_LT(ReadFile(pdf).size(), 32u * 1024);
  const auto text = PdfPageText(pdf, 1, 7.2);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x96\x87"), std::string::npos)
      << *text;
}

TEST_F(OutputPdf, ASharedGlyphCopiesAsTheCharacterDrawn) {
  // The kangxi radicals one and two share their glyphs with the
  // ideographs in the CJK faces: each must copy as itself.
  const std::u16string text = u"\u4E00\u2F00 \u2F06\u4E8C";
  // Without blanks: poppler lays wide characters out in a column each.
  const std::string utf8 = "\xE4\xB8\x80\xE2\xBC\x80\xE2\xBC\x86\xE4\xBA\x8C";
  struct Case {
    const char* name;
    uint16_t font_id;
  };
  const Case cases[] = {{"in the Japanese face", 53248}, {"through the fallback", 416}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = dir.File("shared.pdf");
    Draw(PdfOptions(pdf), {text + u"\n"}, 5, c.font_id);
    const auto from_pdf = PdfPageText(pdf, 1, 7.2);
    ASSERT_TRUE(from_pdf);
    std::string glyphs;
    for (const char ch : *from_pdf) {
      if (ch != ' ' && ch != '\n' && ch != '\f') glyphs.push_back(ch);
    }
    EXPECT_EQ(glyphs, utf8);
  }
}

TEST_F(OutputPdf, ACharacterFewFacesHaveCopiesAsItself) {
  // The G clef beyond the basic plane: drawn by a face that has it, or as
  // the missing glyph when none has, and copied as the clef either way.
  const std::string pdf = dir.File("clef.pdf");
  Draw(PdfOptions(pdf), {u"G \U0001D11E clef\n"});
  const auto text = RunTool("pdftotext " + Quote(pdf) + " -");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("G \xF0\x9D\x84\x9E clef"), std::string::npos) << *text;
}

TEST_F(OutputPdf, LatinTextCopiesFromOneByteCodes) {
  // Runs of Latin-1 are shown by one byte a character, through the face's
  // own encoding; a run with any other character by two, as ever.
  KXV_NEED_TOOL("mutool");
  struct Case {
    const char* name;
    std::u16string page;
    std::string line;
    const char* encoding;  // of the Latin face, as pdffonts names it
  };
  const Case cases[] = {
      {"ASCII", u"ACCOUNT  NAME    AMOUNT\n", "ACCOUNT  NAME    AMOUNT", "Custom"},
      {"the bytes a string escapes", u"(total) \\ a\\b (x)\n", "(total) \\ a\\b (x)", "Custom"},
      {"Latin-1 letters and signs", u"Gr\u00FC\u00DFe \u00E0 Montr\u00E9al \u00BD \u00A35\n",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xC3\xA0 Montr\xC3\xA9"
       "al \xC2\xBD \xC2\xA3"
       "5",
       "Custom"},
      {"a box-drawing character in the run", u"\u2502 Gr\u00FC\u00DFe \u2502\n",
       "\xE2\x94\x82 Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x94\x82",
       "Identity-H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = dir.File("latin.pdf");
    Draw(PdfOptions(pdf), {c.page});
    EXPECT_EQ(MupdfLines(pdf), std::vector<std::string>{c.line});
    // Poppler puts one blank between words, however many there are.
    const auto text = RunTool("pdftotext -raw " + Quote(pdf) + " -");
    ASSERT_TRUE(text);
    std::string words;
    for (const char ch : c.line) {
      if (ch != ' ' || words.empty() || words.back() != ' ') words.push_back(ch);
    }
    EXPECT_EQ(text->substr(0, text->find_first_of("\n\f")), words);
    const auto fonts = RunTool("pdffonts " + Quote(pdf));
    ASSERT_TRUE(fonts);
    EXPECT_NE(fonts->find(c.encoding), std::string::npos) << *fonts;
  }
}

}  // namespace
}  // namespace kxv::test
