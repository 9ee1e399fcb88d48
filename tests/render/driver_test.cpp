// The page loop: document and page brackets, the page prologue, the
// answers of BDT_PAG_End, and where pages break.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "host/kxvwser.h"
#include "render/driver.h"
#include "tests/support/doc_generator.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

using Calls = std::vector<std::string>;

// The first page of a CvtFile call sets position, defaults and then the font. Later pages of the
// same call select the font before the position and leave the defaults out, so this list does not
// fit them.
const Calls kFirstPagePrologue = {
    "PAG_Begin(0)",        "PPS_SetPos(720,720)",          "PTX_SVI(0)", "PTX_SIA(0)",
    "PTX_SetTextColor(0)", "PTX_SetTextOrientation(0,45)", "FNT_SCFL(7)"};

Calls Join(std::initializer_list<Calls> parts) {
  Calls out;
  for (const Calls& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class DriverTest : public FilterFixture {
 protected:
  // The driver's own trace entries, in order.
  std::vector<std::string> DriverTrace() const {
    static const char* const kOwn[] = {
        "\n ASCCvtFile - ENTER",    "\n- DOC_Begin", "\n-- PAG_Begin",      "\n-- PAG_End",
        "\n ASCCvtFile - EOF EXIT", "\n- DOC_End",   "\n ASCCvtFile - EXIT"};
    std::vector<std::string> out;
    for (const auto& t : trace) {
      // The page entry carries a number, so it is recognised by its beginning, while the fixed
      // entries must match whole.
      bool own = t.rfind("\n Page = ", 0) == 0;
      for (const char* k : kOwn) own = own || t == k;
      if (own) out.push_back(t);
    }
    return out;
  }

  // Opens and scans `bytes`; the page ends answer `page_end` from now on.
  void OpenAndScan(std::string bytes, int32_t page_end) {
    Open(std::move(bytes));
    // The scan comes before the new page end answers are set, so an answer of 0 cannot cut it
    // short and every page has its record.
    flt().ScnFile();
    bdt::SetPageEndAnswers(bdt, {}, page_end);
  }

  uint32_t RecordFPos(uint32_t page) {
    const void* r = LISTGet(flt().page_list, page);
    EXPECT_NE(r, nullptr) << "no record of page " << page;
    if (r == nullptr) return ~0u;
    PageState st;
    std::memcpy(&st, r, sizeof st);
    return st.FPos;
  }
};

TEST_F(DriverTest, FirstPageGetsTheTextDefaultsAndTheFileEndClosesIt) {
  Open("a");
  sink.Clear();
  ClearTrace();
  EXPECT_EQ(flt().CvtFile(), 0);
  EXPECT_EQ(
      sink.Texts(),
      Join({{"DOC_Begin()"}, kFirstPagePrologue, {"PTX_Write(\"a\")", "PAG_End()", "DOC_End()"}}));
  EXPECT_EQ(DriverTrace(),
            (std::vector<std::string>{"\n ASCCvtFile - ENTER", "\n Page = 0 \n", "\n- DOC_Begin",
                                      "\n-- PAG_Begin", "\n-- PAG_End", "\n ASCCvtFile - EOF EXIT",
                                      "\n- DOC_End", "\n ASCCvtFile - EXIT"}));
  // Nothing is traced after the document ends.
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace.back(), "\n ASCCvtFile - EXIT");
  EXPECT_EQ(flt().current_page, 1u);
  EXPECT_EQ(flt().state.at_end, 1u);
  EXPECT_EQ(flt().run_length, 0);
}

TEST_F(DriverTest, PageStartPositionComesFromTheMargins) {
  Make("a");
  flt().SetMarginTop(100);
  flt().SetMarginLeft(200);
  ASSERT_EQ(flt().OpenFile(0), 1);
  sink.Clear();
  flt().CvtFile();
  // The top margin comes first and the left margin second; two different values make a swap
  // visible.
  EXPECT_EQ(sink.CountOf("PPS_SetPos(100,200)"), 1u);
}

TEST_F(DriverTest, DocumentIsBegunOncePerOpenedFile) {
  Open("a");
  flt().CvtFile();
  sink.Clear();
  ClearTrace();
  // At the end of the file a second call only ends the document again.
  EXPECT_EQ(flt().CvtFile(), 0);
  EXPECT_EQ(sink.Texts(), Calls{"DOC_End()"});
  EXPECT_EQ(DriverTrace(), (std::vector<std::string>{"\n ASCCvtFile - ENTER", "\n Page = 1 \n",
                                                     "\n- DOC_End", "\n ASCCvtFile - EOF EXIT"}));
  EXPECT_EQ(flt().current_page, 1u);

  // A page drawn again after the end is not a new document.
  flt().ScnFile();
  flt().SetPos(0, 0);
  sink.Clear();
  flt().CvtFile();
  EXPECT_EQ(sink.CountOf("DOC_Begin"), 0u);
  EXPECT_EQ(sink.CountOf("PAG_Begin"), 1u);

  // A new OpenFile begins a new one.
  ASSERT_EQ(flt().OpenFile(0), 1);
  sink.Clear();
  flt().CvtFile();
  EXPECT_EQ(sink.CountOf("DOC_Begin"), 1u);
}

TEST_F(DriverTest, PageEndAnsweringZeroDrawsOnePagePerCall) {
  OpenAndScan("a\fb\fc", 0);
  ASSERT_EQ(flt().current_page, 3u);
  const char* const letters[] = {"a", "b", "c"};
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    flt().SetPos(k, 0);
    sink.Clear();
    ClearTrace();
    flt().CvtFile();
    Calls expected = kFirstPagePrologue;
    expected.push_back(std::string("PTX_Write(\"") + letters[k] + "\")");
    expected.push_back("PAG_End()");
    if (k == 0) expected.insert(expected.begin(), "DOC_Begin()");
    if (k == 2) expected.push_back("DOC_End()");
    EXPECT_EQ(sink.Texts(), expected);
    EXPECT_EQ(TraceCount("\n-- PAG_End"), 1u);
    EXPECT_EQ(flt().current_page, k + 1);
    EXPECT_EQ(flt().state.at_end, k == 2 ? 1u : 0u);
    EXPECT_EQ(flt().run_length, 0);
  }
}

TEST_F(DriverTest, AfterAStopTheNextCallGoesOnBehindThePageEnd) {
  Open("a\fb\nc");
  bdt::SetPageEndAnswers(bdt, {}, 0);
  flt().CvtFile();
  EXPECT_EQ(flt().current_page, 1u);
  EXPECT_EQ(flt().state.position, 2u);
  sink.Clear();
  file->clear_calls();
  flt().CvtFile();
  // The page is decoded afresh from its first character, whatever the
  // reader held.
  ASSERT_FALSE(file->calls().empty());
  EXPECT_EQ(file->calls()[0].kind, 'S');
  EXPECT_EQ(file->calls()[0].value, 2u);
  EXPECT_EQ(sink.Texts(), Join({kFirstPagePrologue,
                                {"PTX_Write(\"b\")", "PPS_AMI(720)", "PPS_RMB(240)",
                                 "PTX_Write(\"c\")", "PAG_End()", "DOC_End()"}}));
  EXPECT_EQ(flt().current_page, 2u);
}

TEST_F(DriverTest, PageEndAnsweringNonzeroDrawsEveryPageInOneCall) {
  OpenAndScan("a\x0F\fb\fc", 1);
  flt().SetPos(0, 0);
  sink.Clear();
  flt().CvtFile();
  // Pages after the first: page begin, font, position, and no defaults.
  EXPECT_EQ(
      sink.Texts(),
      Join({{"DOC_Begin()"},
            kFirstPagePrologue,
            {"PTX_Write(\"a\")", "FNT_SCFL(1)", "PAG_End()"},
            {"PAG_Begin(0)", "FNT_SCFL(1)", "PPS_SetPos(720,720)", "PTX_Write(\"b\")", "PAG_End()"},
            {"PAG_Begin(0)", "FNT_SCFL(1)", "PPS_SetPos(720,720)", "PTX_Write(\"c\")", "PAG_End()",
             "DOC_End()"}}));
  EXPECT_EQ(flt().current_page, 3u);
  EXPECT_EQ(TraceCount("\n-- PAG_Begin"), 3u);
}

TEST_F(DriverTest, AfterAStopOnlyLineEndsBeginNoPage) {
  const struct {
    const char* name;
    std::string bytes;
    uint32_t pages;
  } cases[] = {
      {"form feed, then line ends", "a\fb\f\r\n\n", 2},
      {"the page filled, then a line end", std::string(60, '\n') + "\n", 1},
      {"form feed, then text", "a\fb\f\nc", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.bytes);
    bdt::SetPageEndAnswers(bdt, {}, 0);
    sink.Clear();
    // Each call draws one page, until a call meets the end of the file.
    for (int call = 0; call < 8 && sink.CountOf("DOC_End") == 0; ++call) flt().CvtFile();
    EXPECT_EQ(sink.CountOf("PAG_Begin"), c.pages);
    EXPECT_EQ(sink.CountOf("PAG_End"), c.pages);
    EXPECT_EQ(sink.CountOf("DOC_End"), 1u);
    EXPECT_EQ(flt().current_page, c.pages);
    EXPECT_EQ(flt().state.at_end, 1u);
  }
}

TEST_F(DriverTest, PagesBegunInsideTheLoopAreStoredAtTheirOwnNumbers) {
  Open("a\fbb\fccc\fd");
  // Records that no scan made: each comes from the drawing alone.
  bdt::SetPageEndAnswers(bdt, {}, 1);
  flt().CvtFile();
  EXPECT_EQ(flt().current_page, 4u);
  EXPECT_EQ(RecordFPos(0), 0u);
  EXPECT_EQ(RecordFPos(1), 2u);
  EXPECT_EQ(RecordFPos(2), 5u);
  EXPECT_EQ(RecordFPos(3), 9u);
  EXPECT_EQ(LISTGet(flt().page_list, 4), nullptr);
}

TEST_F(DriverTest, WherePagesBreak) {
  struct Case {
    const char* name;
    std::string bytes;
    uint16_t lines_per_page;  // 0: the default 60
    uint32_t pages;
  };
  const std::string lf60(60, '\n');
  std::string crlf60;
  for (int i = 0; i < 60; ++i) crlf60 += "\r\n";
  const Case cases[] = {
      {"empty file", "", 0, 1},
      {"text without breaks", "abc", 0, 1},
      {"form feed first", "\fabc", 0, 2},
      {"form feed last", "abc\f", 0, 1},
      {"form feeds doubled", "a\f\fb", 0, 3},
      {"form feed alone", "\f", 0, 1},
      {"two form feeds alone", "\f\f", 0, 2},
      {"59 line feeds", std::string(59, '\n') + "x", 0, 1},
      {"page filled, then text", lf60 + "x", 0, 2},
      {"page filled last in the file", lf60, 0, 1},
      {"page filled, then line ends", lf60 + "\r\n\n", 0, 1},
      {"two pages filled", lf60 + lf60, 0, 2},
      {"form feed, then line ends", "a\f\n\r\n", 0, 1},
      {"form feed, then a blank line and text", "a\f\nx", 0, 2},
      {"page filled, then form feed and text", lf60 + "\fx", 0, 2},
      {"page filled, then form feed last", lf60 + "\f", 0, 1},
      {"page filled, then CR, form feed, text", lf60 + "\r\fx", 0, 3},
      {"CR LF lines fill the page", crlf60 + "x", 0, 2},
      {"line count restarts on the next page", std::string(119, '\n') + "x", 0, 2},
      {"two pages filled, then text", std::string(120, '\n') + "x", 0, 3},
      {"one line per page", "a\nb\nc", 1, 3},
      {"form length from an escape",
       "\x1B"
       "C\x02"
       "a\nb\nc\nd",
       0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.bytes);
    if (c.lines_per_page != 0) flt().SetLinesPerPage(c.lines_per_page);
    ASSERT_EQ(flt().OpenFile(0), 1);
    sink.Clear();
    flt().CvtFile();
    EXPECT_EQ(sink.CountOf("PAG_Begin"), c.pages);
    EXPECT_EQ(sink.CountOf("PAG_End"), c.pages);
    EXPECT_EQ(flt().current_page, c.pages);
  }
}

TEST_F(DriverTest, FormFeedAfterAFilledPageEndsAnEmptyPage) {
  Open(std::string(60, '\n') + "\r\fx");
  sink.Clear();
  flt().CvtFile();
  // Pages are numbered from 0, so this is the empty one in the middle. The single pen move is the
  // CR that stood before the form feed; the text behind the form feed belongs to page 2.
  EXPECT_EQ(sink.PageTexts(1), (Calls{"PAG_Begin(0)", "FNT_SCFL(7)", "PPS_SetPos(720,720)",
                                      "PPS_AMI(720)", "PAG_End()"}));
  EXPECT_EQ(sink.PageTexts(2), (Calls{"PAG_Begin(0)", "FNT_SCFL(7)", "PPS_SetPos(720,720)",
                                      "PTX_Write(\"x\")", "PAG_End()"}));
}

TEST_F(DriverTest, BulkTakeDrawsWhatTheWalkUnitByUnitDraws) {
  // Plain text, escape sequences, overstruck man-page words and a search
  // highlight (which the bulk take leaves to DispatchChar), in three
  // encodings; every page drawn in one CvtFile.
  struct Case {
    const char* name;
    DocEncoding encoding;
    bool overstrike;
    const char16_t* highlight;
  };
  const Case cases[] = {
      {"code page 1252", DocEncoding::kWindows1252, false, nullptr},
      {"UTF-8", DocEncoding::kUtf8, false, nullptr},
      {"code page 932", DocEncoding::kCp932, false, nullptr},
      {"overstrike", DocEncoding::kWindows1252, true, nullptr},
      {"with a highlight", DocEncoding::kUtf8, true, u"Zq"},
  };
  struct Outcome {
    Calls calls;
    std::vector<std::string> trace;
    uint32_t pages, fpos;
    uint16_t current, left;
  };
  const auto draw = [&](const GeneratedDoc& doc, const char16_t* highlight, bool bulk) {
    Make(doc.bytes);
    if (doc.code_page != 0) flt().SetCodePage(doc.code_page);
    EXPECT_EQ(flt().OpenFile(0), 1);
    flt().ScnFile();
    flt().SetPos(0, 0);
    if (highlight != nullptr) {
      flt().search_text = highlight;
      flt().search_length = static_cast<uint16_t>(std::char_traits<char16_t>::length(highlight));
    }
    bdt::SetPageEndAnswers(bdt, {}, 1);
    sink.Clear();
    ClearTrace();
    SetDrawBulkTake(bulk);
    flt().CvtFile();
    SetDrawBulkTake(true);
    return Outcome{sink.Texts(),         trace,         flt().current_page,
                   flt().state.position, flt().current, flt().units_left};
  };
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
      DocOptions options;
      options.encoding = c.encoding;
      options.overstrike = c.overstrike;
      options.size = 20000 + seed * 5000;
      const GeneratedDoc doc = GenerateDoc(seed, options);
      const Outcome slow = draw(doc, c.highlight, false);
      const Outcome fast = draw(doc, c.highlight, true);
      EXPECT_GT(slow.pages, 1u);
      EXPECT_EQ(fast.calls, slow.calls);
      EXPECT_EQ(fast.trace, slow.trace);
      EXPECT_EQ(fast.pages, slow.pages);
      EXPECT_EQ(fast.fpos, slow.fpos);
      EXPECT_EQ(fast.current, slow.current);
      EXPECT_EQ(fast.left, slow.left);
    }
  }
}

}  // namespace
}  // namespace kxv::test
