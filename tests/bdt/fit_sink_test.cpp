// The sink that sets pages on the paper: the scale it gives each page, what
// it counts as cut, and the calls it hands on unchanged.
#include "bdt/include/kxv/fit_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bdt/output/recording_sink.h"

namespace kxv::bdt {
namespace {

// The sink behind: records the calls, and the scale of every page begun.
class Behind final : public OutputSink {
 public:
  explicit Behind(const OutputOptions& o) : options_(o) {}

  RecordingSink rec;
  // The scale asked for as each page began, in order; 1 where the options carry no function for
  // it.
  std::vector<double> scales;
  std::vector<Sheet> sheets;  // of every page begun, as sheet_of tells

  // Both functions are asked as the page begins, so the fit sink must have decided the scale and
  // the sheets before it hands on this call.
  void BeginPage() override {
    scales.push_back(options_.page_scale ? options_.page_scale(pages_) : 1);
    sheets.push_back(options_.sheet_of ? options_.sheet_of(pages_) : Sheet{pages_, 0, 1});
    rec.BeginPage();
  }
  void EndPage() override {
    rec.EndPage();
    // Counted at the end of a page, so that in BeginPage the count is still the zero-based index
    // of the page being begun.
    ++pages_;
  }
  void SetPosition(uint32_t top, uint32_t left) override { rec.SetPosition(top, left); }
  void MoveInline(uint32_t x) override { rec.MoveInline(x); }
  void MoveBaseline(int32_t advance) override { rec.MoveBaseline(advance); }
  void BindFont(const FontBinding& b) override { rec.BindFont(b); }
  void SelectFont(uint16_t id) override { rec.SelectFont(id); }
  void WriteRun(std::u16string_view units, bool hl) override { rec.WriteRun(units, hl); }
  bool Finish(std::string*) override { return true; }
  std::vector<std::string> Files() const override { return {}; }
  uint32_t PagesEmitted() const override { return pages_; }

 private:
  // A copy, functions included, since the options passed to the maker need not outlive the call.
  OutputOptions options_;
  uint32_t pages_ = 0;
};

// The sink made last, for the tests to look into. It is owned by whoever called MakeBehind, so it
// may only be read while that owner lives, and the next sink made replaces it.
Behind* g_behind = nullptr;

std::unique_ptr<OutputSink> MakeBehind(const OutputOptions& o, std::string*) {
  auto b = std::make_unique<Behind>(o);
  g_behind = b.get();
  return b;
}

// Letter in points. The tests reckon in twips, 20 to the point, so the paper is 12240 wide and
// 15840 high.
OutputOptions Letter(FitMode mode) {
  OutputOptions o;
  o.format = OutputFormat::kPdf;
  o.page_width_pt = 612;
  o.page_height_pt = 792;
  o.fit = mode;
  return o;
}

// One page at 10 characters per inch (local id 5, 144 twips a cell): lines
// of `columns` cells from a left margin of half an inch, 240 twips apart.
void DrawPage(PageSink& sink, int lines, int columns, uint32_t left = 720) {
  sink.BeginPage();
  sink.SelectFont(5);
  sink.SetPosition(720, left);
  for (int i = 0; i < lines; ++i) {
    // The move comes before each line but the first, so 66 lines make 65 advances, and the last
    // line's own height has to be added to the page's.
    if (i > 0) {
      sink.MoveInline(left);
      sink.MoveBaseline(240);
    }
    sink.WriteRun(std::u16string(static_cast<std::size_t>(columns), u'x'), false);
  }
  sink.EndPage();
}

// The size needed is the left edge, the text and 720 for the far margin. For 132 columns that is
// 720 + 19008 + 720 = 20448, and 12240 / 20448 is about 0.599. For 66 lines it is 720 + 15840 +
// 720 = 17280, and 15840 / 17280 is about 0.917.
TEST(FitSink, PagesThatDoNotFitAreScaledDown) {
  const struct {
    const char* name;
    int lines, columns;
    uint32_t left;
    // The top, the number of lines and the height of a line. A form of 66 lines asks for room for
    // them all, even when only 3 are drawn; an empty form leaves the drawn text to decide.
    PageForm form;
    double scale;
    bool by_width;
  } cases[] = {
      {"fits", 60, 70, 720, {}, 1, false},
      {"80 columns reach the edge: no right margin",
       10,
       80,
       720,
       {},
       12240.0 / (720 + 80 * 144 + 720),
       true},
      {"Letter's width exactly: 7.5in of text", 10, 75, 720, {}, 1, true},
      {"132 columns", 10, 132, 720, {}, 12240.0 / (720 + 132 * 144 + 720), true},
      {"66 lines of text", 66, 10, 720, {}, 15840.0 / (720 + 65 * 240 + 240 + 720), false},
      {"a form of 66 lines on a short page",
       3,
       10,
       720,
       {720, 66, 240},
       15840.0 / (720 + 66 * 240 + 720),
       false},
      {"the form of 60 lines fills Letter", 3, 10, 720, {720, 60, 240}, 1, false},
      {"a wide left margin", 2, 10, 28800, {}, 12240.0 / (28800 + 1440 + 720), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputOptions o = Letter(FitMode::kAuto);
    // The function refers to the case, which outlives the sink made in this round of the loop.
    o.page_form = [&c](uint32_t) { return c.form; };
    std::string error;
    auto sink = MakeFitSink(o, MakeBehind, &error);
    ASSERT_TRUE(sink) << error;
    DrawPage(*sink, c.lines, c.columns, c.left);
    ASSERT_TRUE(sink->Finish(&error));
    ASSERT_EQ(g_behind->scales.size(), 1u);
    EXPECT_NEAR(g_behind->scales[0], c.scale, 1e-9);
    const std::vector<PageFit> fits = sink->Fits();
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_NEAR(fits[0].scale, c.scale, 1e-9);
    // At scale 1 neither side made the page smaller, so which of them decided is not checked.
    if (c.scale < 1) {
      EXPECT_EQ(fits[0].by_width, c.by_width);
    }
    EXPECT_EQ(fits[0].lines_cut, 0u);
    EXPECT_EQ(fits[0].columns_cut, 0u);
  }
}

TEST(FitSink, NoneCountsWhatThePaperCuts) {
  OutputOptions o = Letter(FitMode::kNone);
  std::string error;
  auto sink = MakeFitSink(o, MakeBehind, &error);
  ASSERT_TRUE(sink) << error;
  DrawPage(*sink, 60, 80);  // fits, to the paper's right edge
  DrawPage(*sink, 66, 80);  // lines 64 to 66 begin below 11in less the margin
  DrawPage(*sink, 2, 300);  // 80 cells fit from the margin in 8.5in
  ASSERT_TRUE(sink->Finish(&error));
  // In this mode pages are never scaled, however much of them is cut.
  EXPECT_EQ(g_behind->scales, (std::vector<double>{1, 1, 1}));
  const std::vector<PageFit> fits = sink->Fits();
  ASSERT_EQ(fits.size(), 3u);
  EXPECT_EQ(fits[0].lines_cut, 0u);
  EXPECT_EQ(fits[0].columns_cut, 0u);
  EXPECT_EQ(fits[1].lines_cut, 3u);
  EXPECT_EQ(fits[1].columns_cut, 0u);
  EXPECT_EQ(fits[2].lines_cut, 0u);
  // No right margin is kept in this mode: 720 + 80 * 144 = 12240 is the paper's very edge, so 80
  // cells stay and 220 are cut.
  EXPECT_EQ(fits[2].columns_cut, 300u - 80u);
  EXPECT_EQ(fits[2].columns, 300u);
}

// One line of `columns` cells at 10 cpi on Letter, between two short ones.
void DrawLongLine(PageSink& sink, int columns) {
  sink.BeginPage();
  sink.SelectFont(5);
  sink.SetPosition(720, 720);
  sink.WriteRun(u"above", false);
  sink.MoveInline(720);
  sink.MoveBaseline(240);
  std::u16string line;
  // Letters in turn rather than one repeated, so that a piece lost, doubled or out of place shows
  // when the text is compared.
  for (int i = 0; i < columns; ++i) line += static_cast<char16_t>(u'a' + i % 26);
  sink.WriteRun(line, false);
  sink.MoveInline(720);
  sink.MoveBaseline(240);
  sink.WriteRun(u"below", false);
  sink.EndPage();
}

TEST(FitSink, LinesTooLongForLegibleTypeWrap) {
  const struct {
    const char* name;
    int columns;
    bool wrap;
    // Rows beyond the line's first: 1000 columns with 5 added stand in six rows.
    uint32_t rows_added;  // 0: not wrapped
  } cases[] = {
      {"132 columns are only drawn smaller", 132, true, 0},
      {"1000 columns wrap", 1000, true, 5},
      {"20000 columns wrap", 20000, true, 103},
      {"1000 columns without wrapping", 1000, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputOptions o = Letter(FitMode::kAuto);
    o.wrap = c.wrap;
    std::string error;
    auto sink = MakeFitSink(o, MakeBehind, &error);
    ASSERT_TRUE(sink) << error;
    DrawLongLine(*sink, c.columns);
    ASSERT_TRUE(sink->Finish(&error));
    const PageFit fit = sink->Fits().at(0);
    // The scale the whole line would need. For 1000 columns it is 12240 / 145440, about 0.084, far
    // too small to read; for 132 it is about 0.599, and the line is left whole.
    const double unwrapped = 12240.0 / (720 + c.columns * 144.0 + 720);
    EXPECT_EQ(fit.rows_added, c.rows_added);
    EXPECT_EQ(fit.lines_wrapped, c.rows_added > 0 ? 1u : 0u);
    EXPECT_EQ(fit.lines_cut, 0u);
    if (c.rows_added == 0) {
      EXPECT_NEAR(fit.scale, unwrapped, 1e-9);
      // The short line above, the long one and the short one below, each still a single run.
      EXPECT_EQ(g_behind->rec.CountOf("PTX_Write"), 3u);
      continue;
    }
    // No smaller than type of 5pt, and every piece of the line within the
    // paper at that scale, in order, each row after the first marked.
    EXPECT_GT(fit.scale, unwrapped);
    EXPECT_NEAR(g_behind->scales.at(0), fit.scale, 1e-9);
    // The paper's width in the page's own twips, which grows as the scale shrinks, less the right
    // margin of 720.
    const double limit = 12240.0 / fit.scale - 720;
    std::u16string text;
    uint32_t marks = 0;
    double left = 0;
    // Below any real position, so that the first row passes the check that rows go down.
    double last_top = -1;
    for (const RecordedCall& call : g_behind->rec.calls()) {
      unsigned top = 0;
      unsigned l = 0;
      // Only a text with both numbers gives 2, so other calls fall through. The left edge is taken
      // from this call alone, which relies on the pieces of a wrapped line being placed by it.
      if (std::sscanf(call.text.c_str(), "PPS_SetPos(%u,%u)", &top, &l) == 2) {
        EXPECT_GE(static_cast<double>(top), last_top) << "rows go down the page";
        last_top = top;
        left = l;
      } else if (call.text.rfind("PTX_Write", 0) == 0) {
        if (call.units == u"\u21AA") {
          ++marks;
          EXPECT_LT(left, 720) << "the mark stands in the margin";
          continue;
        }
        // Half a twip is allowed for positions rounded to whole twips.
        EXPECT_LE(left + call.units.size() * 144.0, limit + 0.5);
        text += call.units;
      }
    }
    // The recorder already holds the wrapped page, so this one is added behind it. The text
    // collected from both, marks left out, is then the wrapped text followed by the plain one, and
    // it equals the wrapped text twice only if the two are the same.
    DrawLongLine(g_behind->rec, c.columns);  // the same page, as drawn unwrapped
    std::u16string whole;
    for (const RecordedCall& call : g_behind->rec.calls()) {
      if (call.text.rfind("PTX_Write", 0) == 0 && call.units != u"\u21AA") whole += call.units;
    }
    EXPECT_EQ(text + text, whole) << "the line's text goes on whole";
    EXPECT_EQ(marks, c.rows_added);
  }
}

// `lines` lines of `columns` cells at 10 cpi, 240 twips apart, from the
// top margin of half an inch: one page, however long.
void DrawLongPage(PageSink& sink, int lines, int columns) {
  sink.BeginPage();
  sink.SelectFont(5);
  sink.SetPosition(720, 720);
  for (int i = 0; i < lines; ++i) {
    if (i > 0) {
      sink.MoveInline(720);
      sink.MoveBaseline(240);
    }
    // Each line starts with its own letter, so neighbouring lines differ and a swap at the turn of
    // a sheet would show.
    std::u16string line = u"L" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    while (line.size() < static_cast<std::size_t>(columns)) {
      line += static_cast<char16_t>(u'a' + line.size() % 26);
    }
    sink.WriteRun(line, false);
  }
  sink.EndPage();
}

// The text of the runs that were not marks, in the order written.
std::u16string TextOf(const RecordingSink& rec) {
  std::u16string text;
  for (const RecordedCall& call : rec.calls()) {
    if (call.text.rfind("PTX_Write", 0) == 0 && call.units != u"\u21AA") text += call.units;
  }
  return text;
}

// With wrapping on, a page too tall is divided instead of shrinking without end. With it off, 200
// lines need 720 + 48000 + 720 = 49440 twips and go on one sheet at 15840 / 49440, about 0.32.
TEST(FitSink, PagesTooTallAtTheSmallestScaleGoOnOverSheets) {
  const struct {
    const char* name;
    int lines, columns;
    bool wrap;
    uint32_t sheets;
    bool wrapped;
  } cases[] = {
      {"66 lines are only drawn smaller", 66, 10, true, 1, false},
      {"200 short lines take two sheets", 200, 10, true, 2, false},
      {"500 short lines take four sheets", 500, 10, true, 4, false},
      {"60 lines of 1000 columns wrap over three sheets", 60, 1000, true, 3, true},
      {"200 short lines without wrapping: one sheet, smaller", 200, 10, false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputOptions o = Letter(FitMode::kAuto);
    o.wrap = c.wrap;
    std::string error;
    auto sink = MakeFitSink(o, MakeBehind, &error);
    ASSERT_TRUE(sink) << error;
    // The short pages around the long one show that its extra sheets do not shift the numbers of
    // the pages that follow, nor change how those are fitted.
    DrawPage(*sink, 3, 10);  // a page that fits, before
    DrawLongPage(*sink, c.lines, c.columns);
    DrawPage(*sink, 3, 10);  // and after
    ASSERT_TRUE(sink->Finish(&error));
    const std::vector<PageFit> fits = sink->Fits();
    ASSERT_EQ(fits.size(), 3u) << "the printer's pages are counted, not the sheets";
    const PageFit& fit = fits[1];
    EXPECT_EQ(fit.sheets, c.sheets);
    EXPECT_EQ(fit.lines_wrapped > 0, c.wrapped);
    EXPECT_EQ(fit.lines_cut, 0u);
    EXPECT_EQ(fits[0].sheets, 1u);
    EXPECT_EQ(fits[2].sheets, 1u);
    EXPECT_LT(fit.scale, 1);
    EXPECT_EQ(fit.by_width, c.wrapped) << "only long lines make the width decide";

    // Every sheet behind: which page it shows, at the page's scale.
    const std::vector<Sheet>& sheets = g_behind->sheets;
    // One sheet for each of the two short pages, and those of the long page between them.
    ASSERT_EQ(sheets.size(), 2 + c.sheets);
    EXPECT_EQ(sheets.front().page, 0u);
    EXPECT_EQ(sheets.back().page, 2u);
    EXPECT_EQ(sheets.back().count, 1u);
    // Entry 0 is the short page before, so sheet k of the long page is entry 1 + k. Its sheets
    // share one scale, so that the type does not change in size from one to the next.
    for (uint32_t k = 0; k < c.sheets; ++k) {
      EXPECT_EQ(sheets[1 + k].page, 1u);
      EXPECT_EQ(sheets[1 + k].index, k);
      EXPECT_EQ(sheets[1 + k].count, c.sheets);
      EXPECT_NEAR(g_behind->scales[1 + k], fit.scale, 1e-12);
    }

    // On each sheet, every run lies within the paper at the page's scale,
    // and sheets after the first start at the top margin.
    const double height = 15840.0 / fit.scale;
    // Counts the sheets behind from 0: the short page is 0 and the long page's first sheet 1, so
    // its later sheets are 2 up to c.sheets. The short page after them falls outside that range.
    int page = -1;
    double first_top = 0;
    for (const RecordedCall& call : g_behind->rec.calls()) {
      if (call.text.rfind("PAG_Begin", 0) == 0) {
        ++page;
        // Marks that no position has been seen on this sheet yet; the first one must be the top
        // margin.
        first_top = -1;
        continue;
      }
      unsigned top = 0;
      unsigned left = 0;
      if (page >= 2 && page <= static_cast<int>(c.sheets) &&
          std::sscanf(call.text.c_str(), "PPS_SetPos(%u,%u)", &top, &left) == 2) {
        if (first_top < 0) {
          first_top = top;
          EXPECT_EQ(top, 720u) << "sheet " << page;
        }
        EXPECT_LE(top + 240.0, height - 720 + 0.5) << "sheet " << page;
      }
    }

    // The text goes on whole and in order.
    RecordingSink direct;
    // The same three pages drawn without the fit sink, as the text to compare with.
    DrawPage(direct, 3, 10);
    DrawLongPage(direct, c.lines, c.columns);
    DrawPage(direct, 3, 10);
    EXPECT_EQ(TextOf(g_behind->rec), TextOf(direct));
  }
}

// Five pages take 2, 1, 4, 2 and 1 sheets. The sheet's number behind therefore runs ahead of the
// page's, and the fit sink has to keep the two apart.
TEST(FitSink, EachSheetKnowsItsPageAfterOthersWentOnOverSeveral) {
  OutputOptions o = Letter(FitMode::kAuto);
  std::string error;
  auto sink = MakeFitSink(o, MakeBehind, &error);
  ASSERT_TRUE(sink) << error;
  DrawLongPage(*sink, 200, 10);
  DrawPage(*sink, 3, 10);
  DrawLongPage(*sink, 500, 10);
  DrawLongPage(*sink, 200, 10);
  DrawPage(*sink, 3, 10);
  ASSERT_TRUE(sink->Finish(&error));
  std::vector<std::string> seen;
  for (const Sheet& s : g_behind->sheets) {
    // Written as page:sheet/sheets, with the page counted from 0 and the sheet from 1.
    seen.push_back(std::to_string(s.page) + ":" + std::to_string(s.index + 1) + "/" +
                   std::to_string(s.count));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0:1/2", "0:2/2", "1:1/1", "2:1/4", "2:2/4", "2:3/4",
                                            "2:4/4", "3:1/2", "3:2/2", "4:1/1"}));
  EXPECT_EQ(sink->Fits().size(), 5u);
}

// Both pages are too large for Letter at full size but need only a smaller scale. That scale
// travels through page_scale and not through the calls, so the calls must be the same as those
// drawn directly.
TEST(FitSink, PagesThatFitGoOnUnchangedWithWrapping) {
  for (bool wrap : {false, true}) {
    SCOPED_TRACE(wrap);
    OutputOptions o = Letter(FitMode::kAuto);
    o.wrap = wrap;
    std::string error;
    auto sink = MakeFitSink(o, MakeBehind, &error);
    ASSERT_TRUE(sink) << error;
    DrawLongLine(*sink, 132);
    DrawPage(*sink, 66, 10);
    ASSERT_TRUE(sink->Finish(&error));
    RecordingSink direct;
    DrawLongLine(direct, 132);
    DrawPage(direct, 66, 10);
    EXPECT_EQ(g_behind->rec.Texts(), direct.Texts());
  }
}

TEST(FitSink, HandsOnEveryCallInOrder) {
  // What comes out behind is what went in, a page at a time; calls
  // outside a page go on at once.
  RecordingSink direct;
  OutputOptions o = Letter(FitMode::kAuto);
  std::string error;
  auto sink = MakeFitSink(o, MakeBehind, &error);
  ASSERT_TRUE(sink) << error;
  // The same calls go to a plain recorder and to the fit sink, which makes the recorder's list the
  // expected one.
  for (PageSink* s : {static_cast<PageSink*>(&direct), static_cast<PageSink*>(sink.get())}) {
    FontBinding b;
    b.local_id = 5;
    b.size = 120;
    s->BindFont(b);
    DrawPage(*s, 3, 20);
    s->BeginPage();
    s->WriteRun(u"hit", true);
    // A binding inside a page must keep its place after the run, and not go ahead of the page as
    // one made outside it does.
    s->BindFont(b);
    s->EndPage();
  }
  // Compared before Finish, so a page has to be handed on as soon as it ends.
  EXPECT_EQ(g_behind->rec.Texts(), direct.Texts());
  ASSERT_TRUE(sink->Finish(&error));
}

TEST(FitSink, APageLeftOpenIsHandedOnAtTheEnd) {
  OutputOptions o = Letter(FitMode::kAuto);
  std::string error;
  auto sink = MakeFitSink(o, MakeBehind, &error);
  ASSERT_TRUE(sink) << error;
  sink->BeginPage();
  sink->WriteRun(u"last", false);
  // Nothing goes on before the page ends, since its scale depends on all that is drawn on it.
  EXPECT_TRUE(g_behind->rec.Texts().empty());
  // Finish has to hand on the open page before the sink behind is finished, or its text would be
  // lost.
  ASSERT_TRUE(sink->Finish(&error));
  EXPECT_EQ(g_behind->rec.CountOf("PAG_Begin"), 1u);
  EXPECT_EQ(g_behind->rec.CountOf("PTX_Write"), 1u);
  EXPECT_EQ(sink->Fits().size(), 1u);
}

TEST(FitSink, APageTooLongToHoldGoesOnAtTheScaleOfItsStart) {
  // A file without page breaks is one page, however long: the sink holds
  // a few million units of it at most, then passes the rest on.
  OutputOptions o = Letter(FitMode::kAuto);
  std::string error;
  auto sink = MakeFitSink(o, MakeBehind, &error);
  ASSERT_TRUE(sink) << error;
  // 4500 lines of 1000 units make 4.5 million, enough to pass what the sink holds.
  constexpr int kLines = 4500;
  sink->BeginPage();
  sink->SelectFont(5);
  sink->SetPosition(720, 720);
  const std::u16string line(1000, u'x');
  for (int i = 0; i < kLines; ++i) {
    if (i > 0) {
      sink->MoveInline(720);
      sink->MoveBaseline(240);
    }
    sink->WriteRun(line, false);
  }
  // Looked at before EndPage: runs have already reached the sink behind, so the scale was fixed
  // while the page was still being drawn.
  EXPECT_GT(g_behind->rec.CountOf("PTX_Write"), 0u) << "the whole page is held";
  sink->EndPage();
  ASSERT_TRUE(sink->Finish(&error));
  EXPECT_EQ(g_behind->rec.CountOf("PAG_Begin"), 1u);
  // One run for each line: on a page passed on this way the long lines are not wrapped, nor is the
  // page divided over sheets.
  EXPECT_EQ(g_behind->rec.CountOf("PTX_Write"), static_cast<std::size_t>(kLines));
  EXPECT_EQ(g_behind->rec.CountOf("PAG_End"), 1u);
  const std::vector<PageFit> fits = sink->Fits();
  ASSERT_EQ(fits.size(), 1u);
  EXPECT_LT(fits[0].scale, 1);
  EXPECT_EQ(g_behind->scales, std::vector<double>{fits[0].scale});
  // What came after the scale was decided is cut at it, and counted.
  EXPECT_FALSE(fits[0].by_width);
  // The scale was chosen for the lines held until then, so lines that came later run off the
  // paper.
  EXPECT_GT(fits[0].lines_cut, 0u);
}

// The size needed comes first, then the size there is, and the tighter side decides: 400 by 800
// into 200 by 200 gives 0.5 and 0.25, so 0.25. A smaller page is not enlarged.
TEST(FitScale, OnlyEverSmaller) {
  EXPECT_EQ(FitScale(100, 100, 200, 200), 1);
  EXPECT_EQ(FitScale(200, 200, 200, 200), 1);
  EXPECT_EQ(FitScale(200.01, 100, 200, 200), 1) << "a hundredth of a twip is no reason";
  EXPECT_DOUBLE_EQ(FitScale(400, 100, 200, 200), 0.5);
  EXPECT_DOUBLE_EQ(FitScale(400, 800, 200, 200), 0.25);
  // A page with nothing on it has no size and keeps scale 1.
  EXPECT_EQ(FitScale(0, 0, 200, 200), 1);
}

}  // namespace
}  // namespace kxv::bdt
