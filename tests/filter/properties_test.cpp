// Whole-filter properties on generated documents: the scan, the drawing
// of all pages at once, the drawing of each page alone and the search
// agree on every page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "bdt/output/recording_sink.h"
#include "host/kxvwser.h"
#include "input/layout_codes.h"
#include "tests/support/doc_generator.h"
#include "tests/support/filter_fixture.h"
#include "tests/support/overstrike.h"

namespace kxv::test {
namespace {

using Calls = std::vector<std::string>;

struct Scenario {
  DocEncoding encoding;
  uint32_t seed;
  bool overstrike = false;
};

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> out;
  for (DocEncoding e : {DocEncoding::kWindows1252, DocEncoding::kUtf8, DocEncoding::kCp932}) {
    for (uint32_t seed = 1; seed <= 8; ++seed) out.push_back({e, seed});
    // Documents with struck words and markers, as man pages have them.
    for (uint32_t seed = 1; seed <= 2; ++seed) out.push_back({e, seed, true});
  }
  return out;
}

GeneratedDoc Generate(const Scenario& s) {
  DocOptions options;
  options.encoding = s.encoding;
  options.overstrike = s.overstrike;
  options.size = 40000 + s.seed * 6000;
  return GenerateDoc(s.seed, options);
}

// Units that the escape interpreter takes: each command character, the
// parameters of ESC "A" and ESC "C", and those of a control sequence
// (ESC "[") up to its final unit, at most 64.
std::vector<bool> TakenByEscapes(const std::u16string& u) {
  std::vector<bool> taken(u.size(), false);
  for (std::size_t i = 0; i < u.size(); ++i) {
    if (u[i] != 27 || i + 1 >= u.size()) continue;
    std::size_t j = i + 1;
    taken[j] = true;
    const char16_t command = u[j];
    if (command == u'[') {
      for (int n = 0; n < 64 && j + 1 < u.size() && u[j + 1] >= 0x20 && u[j + 1] <= 0x7E; ++n) {
        taken[++j] = true;
        if (u[j] >= 0x40) break;
      }
      i = j;
      continue;
    }
    if ((command == u'A' || command == u'C') && j + 1 < u.size()) {
      taken[++j] = true;
      if (command == u'C' && u[j] == 0 && j + 1 < u.size()) taken[++j] = true;
    }
    i = j;
  }
  return taken;
}

// A page as its calls show it: the font it begins in and what follows
// its prologue, which differs between the first page of a drawing and
// the pages begun inside it.
struct PageBody {
  std::string font;
  Calls body;
  bool operator==(const PageBody&) const = default;
};

PageBody Split(const Calls& page) {
  PageBody out;
  std::size_t skip = 0;
  if (page.size() >= 3 && page[1].rfind("FNT_SCFL(", 0) == 0) {
    out.font = page[1];  // begun inside a drawing
    skip = 3;
  } else if (page.size() >= 7) {
    out.font = page[6];  // the first page, with the text defaults
    skip = 7;
  }
  out.body.assign(page.begin() + static_cast<std::ptrdiff_t>(skip), page.end());
  return out;
}

class PropertiesTest : public FilterFixture {
 protected:
  void OpenDoc(const GeneratedDoc& doc) {
    Make(doc.bytes);
    if (doc.code_page != 0) flt().SetCodePage(doc.code_page);
    ASSERT_EQ(flt().OpenFile(0), 1);
  }

  // Opens and scans; answers the start position of every page.
  std::vector<uint32_t> OpenAndScan(const GeneratedDoc& doc) {
    OpenDoc(doc);
    flt().ScnFile();
    std::vector<uint32_t> starts;
    for (uint32_t k = 0; k < flt().current_page; ++k) {
      PageState st;
      const void* r = LISTGet(flt().page_list, k);
      EXPECT_NE(r, nullptr);
      if (r == nullptr) break;
      std::memcpy(&st, r, sizeof st);
      starts.push_back(st.FPos);
    }
    return starts;
  }

  // Draws from page 0 with one CvtFile, the page ends asking for more.
  void DrawAll() {
    flt().SetPos(0, 0);
    bdt::SetPageEndAnswers(bdt, {}, 1);
    sink.Clear();
    flt().CvtFile();
  }
};

TEST_F(PropertiesTest, GeneratedDocumentsDecodeAsGenerated) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(s.encoding) << " seed "
                                    << s.seed << (s.overstrike ? " overstruck" : ""));
    const GeneratedDoc doc = Generate(s);
    OpenDoc(doc);
    flt().RestartAt(flt().bom_length);
    std::vector<uint32_t> offsets;
    std::u16string units;
    while (flt().GetNextChar(1) == 0) {
      units.push_back(flt().current);
      offsets.push_back(flt().last_read_pos + flt().offsets[flt().current_at - flt().decoded]);
    }
    EXPECT_EQ(units, doc.units);
    EXPECT_EQ(offsets, doc.offsets);
    EXPECT_GT(doc.bytes.size(), 2 * AscFlt::kBlockBytes);
  }
}

TEST_F(PropertiesTest, ScanCountsThePagesThatOneDrawingDraws) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(s.encoding) << " seed "
                                    << s.seed << (s.overstrike ? " overstruck" : ""));
    const std::vector<uint32_t> starts = OpenAndScan(Generate(s));
    const uint32_t pages = flt().current_page;
    EXPECT_GT(pages, 3u);
    EXPECT_EQ(starts.size(), pages);
    DrawAll();
    EXPECT_EQ(sink.CountOf("PAG_Begin"), pages);
    EXPECT_EQ(sink.CountOf("PAG_End"), pages);
    EXPECT_EQ(flt().current_page, pages);
  }
}

TEST_F(PropertiesTest, EachPageDrawnAloneIsThatPageOfTheWholeDrawing) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(s.encoding) << " seed "
                                    << s.seed << (s.overstrike ? " overstruck" : ""));
    OpenAndScan(Generate(s));
    const uint32_t pages = flt().current_page;
    DrawAll();
    std::vector<PageBody> whole;
    for (uint32_t k = 0; k < pages; ++k) whole.push_back(Split(sink.PageTexts(k)));

    bdt::SetPageEndAnswers(bdt, {}, 0);
    for (uint32_t k = 0; k < pages; ++k) {
      SCOPED_TRACE(testing::Message() << "page " << k);
      flt().SetPos(k, 0);
      sink.Clear();
      flt().CvtFile();
      EXPECT_EQ(sink.CountOf("PAG_Begin"), 1u);
      EXPECT_EQ(Split(sink.PageTexts(0)), whole[k]);
      EXPECT_EQ(flt().current_page, k + 1);
    }
  }
}

TEST_F(PropertiesTest, DrawingDrawsEveryTextUnitOnceInOrder) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(s.encoding) << " seed "
                                    << s.seed << (s.overstrike ? " overstruck" : ""));
    const GeneratedDoc doc = Generate(s);
    OpenAndScan(doc);
    DrawAll();
    std::u16string drawn;
    for (const auto& c : sink.calls()) drawn += c.units;
    const std::u16string expected = DrawnUnits(doc.units, TakenByEscapes(doc.units));
    EXPECT_EQ(drawn.size(), expected.size());
    EXPECT_TRUE(drawn == expected);
  }
}

TEST_F(PropertiesTest, SearchFromEachPageFindsTheNextHitOnTheScannedPage) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(s.encoding) << " seed "
                                    << s.seed << (s.overstrike ? " overstruck" : ""));
    const GeneratedDoc doc = Generate(s);
    const std::u16string marker = DocOptions{}.marker;
    const std::vector<uint32_t> starts = OpenAndScan(doc);
    const std::vector<bool> taken = TakenByEscapes(doc.units);
    std::vector<uint32_t> hits;  // byte positions, ascending
    for (std::size_t i = 0; i + marker.size() <= doc.units.size(); ++i) {
      if (taken[i] || kxv::IsLayoutCode(doc.units[i])) continue;
      if (ReadsAt(doc.units, i, marker)) hits.push_back(doc.offsets[i]);
    }
    EXPECT_GT(hits.size(), 5u);

    for (uint32_t k = 0; k < starts.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "from page " << k);
      flt().SetPos(k, 0);
      auto next = hits.begin();
      while (next != hits.end() && *next < starts[k]) ++next;
      const uint16_t found = flt().Search(marker.c_str(), 0, 0, 0);
      if (next == hits.end()) {
        EXPECT_EQ(found, 0);
        EXPECT_EQ(flt().state.at_end, 1u);
        continue;
      }
      ASSERT_EQ(found, 1);
      const AscFlt& f = flt();
      EXPECT_EQ(f.last_read_pos + f.offsets[f.current_at - f.decoded], *next);
      uint32_t page = 0;
      while (page + 1 < starts.size() && starts[page + 1] <= *next) ++page;
      EXPECT_EQ(f.current_page, page);
    }
  }
}

// A write of highlighted text: plain, or in a struck style (overstruck,
// or bold, italic or underlined by a control sequence).
bool IsHighlightedWrite(const std::string& text) {
  return text.rfind("PTX_WriteHilited(", 0) == 0 ||
         (text.rfind("PTX_WriteStruck(", 0) == 0 && text.ends_with(",1)"));
}

std::size_t HighlightedWrites(const bdt::RecordingSink& sink) {
  std::size_t n = 0;
  for (const auto& c : sink.calls()) n += IsHighlightedWrite(c.text) ? 1 : 0;
  return n;
}

TEST_F(PropertiesTest, HighlightedDrawingDrawsEveryTextUnitOnce) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(s.encoding) << " seed "
                                    << s.seed << (s.overstrike ? " overstruck" : ""));
    const GeneratedDoc doc = Generate(s);
    OpenAndScan(doc);
    const std::u16string marker = DocOptions{}.marker;
    flt().SetSearchText(marker.c_str(), 0);
    DrawAll();
    std::u16string drawn;
    std::u16string hilited;
    for (const auto& c : sink.calls()) {
      drawn += c.units;
      if (IsHighlightedWrite(c.text)) hilited += c.units;
    }
    EXPECT_GT(hilited.size(), 5 * marker.size());
    EXPECT_TRUE(drawn == DrawnUnits(doc.units, TakenByEscapes(doc.units)));
  }
}

// What a drawing shows but for colour: every call other than a write, and
// between them the text written in each struck style, whichever call
// wrote it and however it was split.
Calls WithoutColour(const std::vector<bdt::RecordedCall>& calls) {
  Calls out;
  std::u16string text;
  std::string style = "0";
  const auto flush = [&] {
    if (!text.empty()) out.push_back("text " + style + " " + bdt::RecordingSink::Printable(text));
    text.clear();
  };
  for (const auto& c : calls) {
    // The document is begun by the first drawing after the opening alone.
    if (c.text == "DOC_Begin()") continue;
    if (c.text.rfind("PTX_Write", 0) != 0) {
      flush();
      out.push_back(c.text);
      continue;
    }
    std::string st = "0";
    if (c.text.rfind("PTX_WriteStruck(", 0) == 0) {
      // PTX_WriteStruck("units",style,hilited)
      const std::size_t end = c.text.rfind(',');
      const std::size_t begin = c.text.rfind(',', end - 1);
      st = c.text.substr(begin + 1, end - begin - 1);
    }
    if (st != style) flush();
    style = st;
    text += c.units;
  }
  flush();
  return out;
}

TEST_F(PropertiesTest, AHighlightHoldingALayoutCodeOnlyColours) {
  // Highlights cut from the document around each layout code, so that the
  // hits hold a line feed, form feed, SI, DC2 or an escape sequence.
  for (const Scenario& s : Scenarios()) {
    const GeneratedDoc doc = Generate(s);
    const std::vector<bool> taken = TakenByEscapes(doc.units);
    const auto is_text = [&](std::size_t k) {
      return !taken[k] && doc.units[k] >= u'0' && doc.units[k] <= u'z';
    };
    for (const char16_t code : {u'\n', u'\f', u'\x0f', u'\x12', u'\x1b'}) {
      std::u16string highlight;
      for (std::size_t k = 2; k + 3 < doc.units.size() && highlight.empty(); ++k) {
        if (doc.units[k] == code && !taken[k] && is_text(k - 2) && is_text(k - 1)) {
          highlight = doc.units.substr(k - 2, code == 27 ? 5 : 4);
          // A BS in it (an escape's parameter) would make the text
          // read its unit before as struck over.
          if (highlight.find(u'\b') != std::u16string::npos) highlight.clear();
        }
      }
      if (highlight.empty()) continue;
      SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(s.encoding) << " seed "
                                      << s.seed << " code " << int{code});
      const std::vector<uint32_t> starts = OpenAndScan(doc);
      DrawAll();
      const Calls plain = WithoutColour(sink.calls());

      flt().SetSearchText(highlight.c_str(), 0);
      DrawAll();
      EXPECT_GT(HighlightedWrites(sink), 0u);
      EXPECT_EQ(WithoutColour(sink.calls()), plain);
      for (uint32_t k = 0; k < starts.size(); ++k) {
        PageState st;
        std::memcpy(&st, LISTGet(flt().page_list, k), sizeof st);
        EXPECT_EQ(st.FPos, starts[k]) << "page " << k;
      }
      EXPECT_EQ(flt().current_page, starts.size());
    }
  }
}

}  // namespace
}  // namespace kxv::test
