// What kxview says of pages that did not fit the paper.
#include "viewer/output/fit_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kxv::viewer {
namespace {

using kxv::bdt::PageFit;

// A page drawn smaller. by_width tells which limit the message names, columns or lines. The left
// margin is in 1440ths of an inch, and the default of 720, half an inch, is not mentioned in the
// message.
PageFit Scaled(double scale, bool by_width, uint32_t columns, uint32_t lines, uint32_t left = 720) {
  PageFit f;
  f.scale = scale;
  f.by_width = by_width;
  f.columns = columns;
  f.lines = lines;
  f.left = left;
  return f;
}

// A page drawn at its normal scale that loses text. The lines come first here, then the columns.
PageFit Cut(uint32_t lines, uint32_t columns) {
  PageFit f;
  f.lines_cut = lines;
  f.columns_cut = columns;
  return f;
}

// A page at `scale` with `lines` long lines wrapped into `rows` more rows,
// and `cut` lines below the paper all the same.
PageFit Wrapped(double scale, uint32_t lines, uint32_t rows, uint32_t cut = 0) {
  // The 20000 columns and 3 lines are there to show that a wrapped page is reported by its wrapped
  // lines and added rows, and not as scaled to fit its columns.
  PageFit f = Scaled(scale, true, 20000, 3);
  f.lines_wrapped = lines;
  f.rows_added = rows;
  f.lines_cut = cut;
  return f;
}

// Changes the reason given for a scaled page: the message then speaks of a form of so many lines,
// as small as legible type goes.
PageFit AtSmallest(PageFit f) {
  f.smallest = true;
  return f;
}

// A page at its smallest scale over `sheets` sheets.
PageFit Continued(PageFit f, uint32_t sheets) {
  // The count includes the first sheet, so 2 sheets are reported as 1 more.
  f.sheets = sheets;
  return f;
}

// Pages are counted from 0 in the input and from 1 in the message. Scaled pages with the same
// scale and reason share one entry, neighbours joined as a range; after four entries the rest are
// only counted. Percentages drop their fraction, so 0.875 reads 87% and 0.416 reads 41%.
TEST(FitReport, SaysWhichPagesAndHowMuch) {
  const PageFit fits = {};
  const PageFit wide = Scaled(0.875, true, 132, 60);
  const PageFit tall = Scaled(0.91, false, 80, 66);
  const struct {
    const char* name;
    std::vector<uint32_t> pages;
    // One entry for each page, in the same order as the pages. Over several cut pages the lines
    // are added up and the columns give the largest: 3 + 3 lines make 6, beside up to 204 columns.
    // Wrapped lines, added rows and extra sheets are added up too, so 3 and 2 sheets make 2 + 1 =
    // 3 more.
    std::vector<PageFit> fits;
    std::string said;
  } cases[] = {
      {"every page fits", {0, 1, 2}, {fits, fits, fits}, ""},
      {"one page", {0, 1}, {fits, wide}, "page 2 scaled to 87% to fit 132 columns"},
      {"a run of pages",
       {2, 3, 4, 5, 6, 7, 8},
       {wide, wide, wide, wide, wide, wide, wide},
       "pages 3-9 scaled to 87% to fit 132 columns"},
      {"pages apart, in the order drawn",
       {0, 4, 5, 9},
       {wide, fits, wide, wide},
       "pages 1, 6, 10 scaled to 87% to fit 132 columns"},
      {"two reasons",
       {0, 1},
       {tall, wide},
       "page 1 scaled to 91% to fit 66 lines; page 2 scaled to 87% to fit 132 columns"},
      {"a wide left margin",
       {0},
       {Scaled(0.4, true, 7, 60, 28800)},
       "page 1 scaled to 40% to fit 7 columns after a left margin of 20in"},
      {"many scales",
       {0, 1, 2, 3, 4, 5},
       {Scaled(0.9, true, 90, 60), Scaled(0.8, true, 100, 60), Scaled(0.7, true, 110, 60),
        Scaled(0.6, true, 130, 60), Scaled(0.5, true, 150, 60), Scaled(0.4, true, 200, 60)},
       "page 1 scaled to 90% to fit 90 columns; page 2 scaled to 80% to fit 100 columns; "
       "page 3 scaled to 70% to fit 110 columns; page 4 scaled to 60% to fit 130 columns; "
       "2 more pages scaled to fit"},
      {"cut",
       {0, 1, 2, 3},
       {Cut(3, 0), Cut(3, 0), fits, Cut(0, 204)},
       "the paper cuts off text on pages 1-2, 4: 6 lines below its bottom and up to 204 "
       "columns past its right edge; --fit auto draws such pages smaller"},
      {"one line cut",
       {4},
       {Cut(1, 0)},
       "the paper cuts off text on page 5: 1 line below its bottom; --fit auto draws such "
       "pages smaller"},
      {"one line wrapped",
       {11},
       {Wrapped(0.5, 1, 1)},
       "1 page wrapped (page 12): 1 line longer than the paper at 50% goes on in 1 more row"},
      {"pages wrapped at two scales, beside one drawn smaller",
       {0, 1, 2},
       {Wrapped(0.5, 2, 40), wide, Wrapped(0.416, 1, 3)},
       "page 2 scaled to 87% to fit 132 columns; 2 pages wrapped (pages 1, 3): 3 lines longer "
       "than the paper at 41% to 50% go on in 43 more rows"},
      {"wrapped and cut even so",
       {0},
       {Wrapped(0.5, 1, 300, 170)},
       "1 page wrapped (page 1): 1 line longer than the paper at 50% goes on in 300 more rows; "
       "the paper cuts off text on page 1 even at the smallest legible scale: 170 lines below "
       "its bottom; --wrap off draws such pages smaller"},
      {"a page of a long form at the smallest scale, its text on one sheet",
       {0},
       {AtSmallest(Scaled(0.5, false, 10, 250))},
       "page 1 scaled to 50% for a form of 250 lines, as small as legible type goes"},
      {"a tall page over two sheets, not said to be scaled",
       {6},
       {Continued(Scaled(0.416, false, 10, 200), 2)},
       "1 page continued (page 7) on 1 more sheet at 41%"},
      {"wrapped and continued, beside a page that fits",
       {0, 1, 2},
       {Continued(Wrapped(0.5, 3, 400), 3), fits, Continued(Wrapped(0.416, 1, 200), 2)},
       "2 pages wrapped (pages 1, 3): 4 lines longer than the paper at 41% to 50% go on in 600 "
       "more rows; 2 pages continued (pages 1, 3) on 3 more sheets at 41% to 50%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole text, so the order of the parts counts as well: scaled, wrapped,
    // continued, then cut off.
    EXPECT_EQ(FitMessage(c.pages, c.fits), c.said);
  }
}

// In the plain case the form takes its top margin, lines and spacing straight from the record. The
// second half holds the lower bounds: at least 1 line, and a spacing of at least 0.
TEST(FitReport, FormComesFromTheRecord) {
  PrinterState record{};
  record.margin_top = 720;
  record.lines_per_page = 66;
  record.line_spacing = 240;
  const kxv::bdt::PageForm form = FormOf(record);
  EXPECT_EQ(form.top, 720u);
  EXPECT_EQ(form.lines, 66u);
  EXPECT_EQ(form.spacing, 240u);
  // ESC C 0 ends a page at every line feed; a spacing below 0 moves up.
  record.lines_per_page = 0;
  // The form's spacing is unsigned, so a negative value has to become 0 before it is stored there.
  record.line_spacing = -240;
  EXPECT_EQ(FormOf(record).lines, 1u);
  EXPECT_EQ(FormOf(record).spacing, 0u);
}

// The ESC/P printer's form, once its spacing changed, is a length: the
// whole lines of the page's spacing in it, whatever its count of lines.
TEST(FitReport, AFormThatIsALengthHoldsTheLinesOfItsSpacing) {
  // Here lines_per_page stays at 66 throughout, so an answer other than 66 shows that the length
  // was used.
  PrinterState record{};
  record.margin_top = 720;
  record.lines_per_page = 66;
  record.line_spacing = 1440;  // an inch: 66 of them would be 66 inches
  // 11 inches of 1440 units are 15,840. At a spacing of 1440 that holds 11 lines; at 100 it holds
  // 158.4, which counts as 158.
  record.form_length = 11 * 1440;
  record.form_by_length = 1;
  EXPECT_EQ(FormOf(record).lines, 11u);
  EXPECT_EQ(FormOf(record).spacing, 1440u);
  record.line_spacing = 100;
  EXPECT_EQ(FormOf(record).lines, 158u) << "whole lines only";
  // No length would give 0 lines, and the lower bound of 1 applies here as well.
  record.form_length = 0;
  EXPECT_EQ(FormOf(record).lines, 1u);
}

// A page that sets a form of 20 lines ends after 20: its form is the
// shorter one, while a form set longer only counts from the next page.
TEST(FitReport, APageThatSetsAShorterFormEndsAtIt) {
  PrinterState record{};
  record.lines_per_page = 60;
  record.line_spacing = 360;
  // A copy, so the two records differ only in the lines per page that each case sets.
  PrinterState next = record;
  const struct {
    const char* name;
    int32_t next_lines;
    uint32_t lines;
  } cases[] = {
      {"set shorter", 20, 20},
      {"set longer", 66, 60},
      {"unchanged", 60, 60},
      {"ends at every line feed", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    next.lines_per_page = c.next_lines;
    // The record that follows a page shows what the page itself set. The smaller of the two counts
    // is taken, then raised to at least 1: 60 and 20 give 20, 60 and 66 give 60, 60 and 0 give 1.
    EXPECT_EQ(FormOf(record, &next).lines, c.lines);
  }
  // The last page has no record after it, so a null pointer must be accepted.
  EXPECT_EQ(FormOf(record, nullptr).lines, 60u) << "the last page keeps its own";
}

}  // namespace
}  // namespace kxv::viewer
