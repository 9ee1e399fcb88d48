// The fonts of the PDF output: bold for emphasis, the East Asian faces,
// the faces asked for by name, and what a size of 0 becomes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/bdt/output_pdf_util.h"

namespace kxv::test {
namespace {

// Draws short PDFs and reads them back, mostly with pdffonts, to pin down which fonts end up in
// the file. Local font ids select weight and pitch, the bound font id selects the family, and face
// names from the options or the binding come before that family. Tests that need special options
// or bindings open their own sink, draw in an inner block and call Finish before any tool reads
// the file. The expected names need the DejaVu and Noto fonts installed.
TEST_F(OutputPdf, EmphasisedIdsDrawInTheBoldFace) {
  for (uint16_t id : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE("local font id " + std::to_string(id));
    const std::string pdf = dir.File("bold.pdf");
    Draw(PdfOptions(pdf), {u"Bold or not\n"}, id);
    const auto fonts = RunTool("pdffonts " + Quote(pdf));
    ASSERT_TRUE(fonts);
    EXPECT_NE(fonts->find("DejaVuSansMono"), std::string::npos) << *fonts;
    // The plain name also matches the bold one, so the suffix makes the difference: even ids must
    // have it and odd ids must not.
    EXPECT_EQ(fonts->find("DejaVuSansMono-Bold") != std::string::npos, id % 2 == 0) << *fonts;
  }
}

TEST_F(OutputPdf, EastAsianTextIsDrawnInEmbeddedFontsAndCanBeExtracted) {
  struct Case {
    const char* name;
    uint16_t font_id;
    std::u16string text;
    const char* utf8;
    const char* font;  // a part of the embedded font's name
  };
  // In the last row font id 416 stands for DejaVu Sans Mono, so the kanji have to come from a CJK
  // face that the binding did not ask for.
  const Case cases[] = {
      {"Japanese", 53248, u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3"
       "\x83\x88",
       "CJK"},
      {"Korean", 53559, u"\uD55C\uAD6D\uC5B4", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "CJK"},
      {"Simplified Chinese", 54327, u"\u4E2D\u6587\u5B57\u7B26",
       "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6", "CJK"},
      {"Traditional Chinese", 54583, u"\u7E41\u9AD4\u4E2D\u6587",
       "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87", "CJK"},
      {"Japanese in the Latin font", 416, u"\u65E5\u672C\u8A9E",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "CJK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = dir.File("cjk.pdf");
    Draw(PdfOptions(pdf), {c.text + u"\n"}, 5, c.font_id);
    const auto fonts = RunTool("pdffonts " + Quote(pdf));
    ASSERT_TRUE(fonts);
    bool embedded = false;
    std::istringstream in(*fonts);
    for (std::string line; std::getline(in, line);) {
      if (line.find(c.font) != std::string::npos) {
        // The name column of pdffonts is 36 characters wide and followed by a blank. Skipping 37
        // leaves the fields from the type onwards.
        std::istringstream cols(line.substr(37));
        std::string type, encoding, emb;
        std::string word;
        std::vector<std::string> fields;
        while (cols >> word) fields.push_back(word);
        // type may be two words; emb is the third field from the end but two.
        ASSERT_GE(fields.size(), 6u);
        // The line ends in emb, sub, uni, object number and generation, which puts emb at size -
        // 5. One embedded CJK font is enough, hence the or.
        embedded |= fields[fields.size() - 5] == "yes";
      }
    }
    EXPECT_TRUE(embedded) << *fonts;
    const auto text = PdfPageText(dir.File("cjk.pdf"), 1, 7.2);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(c.utf8), std::string::npos) << *text;
  }
}

TEST_F(OutputPdf, TheHostsFaceAndTheBindingsFaceAreTriedFirst) {
  struct Case {
    const char* name;
    std::string host_face;
    std::u16string binding_face;
    const char* embedded;
  };
  // The hyphen in NotoSansMono- keeps the CJK names from matching. In the third row both faces are
  // installed, so the order alone decides; in the last neither is, and font id 416 does.
  const Case cases[] = {
      {"the host's face", "Noto Sans Mono", u"", "NotoSansMono-"},
      {"the binding's face", "", u"Noto Sans Mono", "NotoSansMono-"},
      {"the host's before the binding's", "Noto Sans Mono CJK KR", u"Noto Sans Mono",
       "NotoSansMonoCJKkr"},
      {"an unknown face falls back", "No Such Face", u"Nor This", "DejaVuSansMono"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = dir.File("face.pdf");
    auto o = PdfOptions(pdf);
    o.face_name = c.host_face;
    std::string error;
    auto sink = bdt::OpenOutput(o, &error);
    ASSERT_NE(sink, nullptr) << error;
    {
      OutputDriver d(sink.get());
      d.BindFonts(416, c.binding_face);
      d.DrawDocument({u"Face\n"});
    }
    ASSERT_TRUE(sink->Finish(&error)) << error;
    const auto fonts = RunTool("pdffonts " + Quote(pdf));
    ASSERT_TRUE(fonts);
    EXPECT_NE(fonts->find(c.embedded), std::string::npos) << *fonts;
  }
}

TEST_F(OutputPdf, AFontBoundAtSizeZeroDrawsAtItsIdsOwnSize) {
  // Drawing at size 0 would fail the whole page; the id's size before any
  // binding stands in (10 points for id 7, 12 for id 5).
  for (uint16_t id : {5, 7}) {
    SCOPED_TRACE(id);
    const std::string pdf = dir.File("zero.pdf");
    std::string error;
    auto sink = bdt::OpenOutput(PdfOptions(pdf), &error);
    ASSERT_NE(sink, nullptr) << error;
    {
      OutputDriver d(sink.get());
      d.BindFonts(416, u"", 0);
      BDT_FNT_MapObj(d.h(), u"", 1252, 0, 5, 416, 0, 0, 0, 0, 0, 0);
      d.DrawDocument({u"still here\n", u"and here\n"}, id);
    }
    ASSERT_TRUE(sink->Finish(&error)) << error;
    EXPECT_EQ(sink->PagesEmitted(), 2u);
    const auto words = Words(pdf, 2);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1].text, "here");
    // The word starts in column 4. Id 5 has a pitch of 10 per inch, so it stands at 36 + 4 * 7.2 =
    // 64.8 points. Id 7 has no pitch and takes the face's width at 10 points, about 6.02, which
    // gives about 60.1.
    const double cell = id == 5 ? 7.2 : 10 * 1233.0 / 2048;
    EXPECT_NEAR(words[1].x_min, 36 + 4 * cell, 0.5);
  }
}

}  // namespace
}  // namespace kxv::test
