// Whole-filter properties on generated documents of the ESC/P printer:
// spacing changes that make the form a length, ESC J, bit images whose
// columns hold line feeds, form feeds and escapes, images cut by the end
// of the file. The scan, the drawing of all pages at once, the drawing of
// each page alone and the search agree on every page, and no byte of a
// command is drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "host/emulation.h"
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
  uint32_t emulation;
};

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> out;
  for (DocEncoding e : {DocEncoding::kWindows1252, DocEncoding::kUtf8, DocEncoding::kCp932}) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      out.push_back({e, seed, seed % 2 == 0 ? kEmulationEscp9Pin : kEmulationEscp24Pin});
    }
  }
  return out;
}

GeneratedDoc Generate(const Scenario& s) {
  DocOptions options;
  options.encoding = s.encoding;
  options.escp = true;
  options.size = 40000 + s.seed * 6000;
  return GenerateDoc(s.seed, options);
}

// What follows a page's prologue, which differs between the first page of
// a drawing and the pages begun inside it.
Calls Body(const Calls& page) {
  std::size_t skip = 0;
  if (page.size() >= 3 && page[1].rfind("FNT_SCFL(", 0) == 0) {
    skip = 3;
  } else if (page.size() >= 7) {
    skip = 7;
  }
  return Calls(page.begin() + static_cast<std::ptrdiff_t>(skip), page.end());
}

class EscpProperties : public FilterFixture {
 protected:
  std::vector<uint32_t> OpenAndScan(const Scenario& s, const GeneratedDoc& doc) {
    Make(doc.bytes);
    if (doc.code_page != 0) flt().SetCodePage(doc.code_page);
    flt().SetEmulation(s.emulation);
    EXPECT_EQ(flt().OpenFile(0), 1);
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
  void DrawAll() {
    flt().SetPos(0, 0);
    bdt::SetPageEndAnswers(bdt, {}, 1);
    sink.Clear();
    flt().CvtFile();
  }
};

#define KXV_SCENARIO(s)                                                                        \
  SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>((s).encoding) << " seed " \
                                  << (s).seed << " emulation " << (s).emulation)

TEST_F(EscpProperties, EachPageDrawnAloneIsThatPageOfTheWholeDrawing) {
  for (const Scenario& s : Scenarios()) {
    KXV_SCENARIO(s);
    const GeneratedDoc doc = Generate(s);
    const std::vector<uint32_t> starts = OpenAndScan(s, doc);
    const uint32_t pages = flt().current_page;
    EXPECT_GT(pages, 3u);
    DrawAll();
    EXPECT_EQ(sink.CountOf("PAG_Begin"), pages) << "the drawing breaks where the scan did";
    EXPECT_GT(sink.CountOf("PIM_BitImage"), 5u);
    std::vector<Calls> whole;
    for (uint32_t k = 0; k < pages; ++k) whole.push_back(Body(sink.PageTexts(k)));

    bdt::SetPageEndAnswers(bdt, {}, 0);
    for (uint32_t k = 0; k < pages; ++k) {
      SCOPED_TRACE(testing::Message() << "page " << k);
      flt().SetPos(k, 0);
      sink.Clear();
      flt().CvtFile();
      EXPECT_EQ(sink.CountOf("PAG_Begin"), 1u);
      EXPECT_EQ(Body(sink.PageTexts(0)), whole[k]);
    }
  }
}

TEST_F(EscpProperties, DrawingDrawsEveryTextUnitOnceAndNoCommandByte) {
  for (const Scenario& s : Scenarios()) {
    KXV_SCENARIO(s);
    const GeneratedDoc doc = Generate(s);
    OpenAndScan(s, doc);
    DrawAll();
    std::u16string drawn;
    for (const auto& c : sink.calls()) drawn += c.units;
    const std::u16string expected = DrawnUnits(doc.units, doc.taken);
    EXPECT_EQ(drawn.size(), expected.size());
    EXPECT_TRUE(drawn == expected);
  }
}

TEST_F(EscpProperties, SearchFromEachPageFindsTheNextHitOnTheScannedPage) {
  for (const Scenario& s : Scenarios()) {
    KXV_SCENARIO(s);
    const GeneratedDoc doc = Generate(s);
    const std::u16string marker = DocOptions{}.marker;
    const std::vector<uint32_t> starts = OpenAndScan(s, doc);
    std::vector<uint32_t> hits;
    for (std::size_t i = 0; i + marker.size() <= doc.units.size(); ++i) {
      bool clear = true;
      for (std::size_t k = 0; k < marker.size(); ++k) clear = clear && !doc.taken[i + k];
      if (!clear || kxv::IsLayoutCode(doc.units[i])) continue;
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

}  // namespace
}  // namespace kxv::test
