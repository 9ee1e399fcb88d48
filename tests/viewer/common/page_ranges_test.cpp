/*
 * Checks how a page list is read in two steps: ParsePageRanges() takes the text without knowing
 * the document, and ResolvePages() fits the ranges to a page count. The text counts pages from 1,
 * the result from 0, in rising order with each page once. Mistakes arrive as an Error, of which
 * the tests look for a part of the message.
 */
#include "viewer/common/page_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

struct ResolveCase {
  const char* name;
  const char* text;
  // Decides where an open range ends: "10-" in 11 pages gives 9 and 10 counted from 0.
  uint32_t page_count;
  std::vector<uint32_t> pages;  // from 0
};

TEST(PageRanges, ResolvesSelections) {
  const ResolveCase cases[] = {
      {"one page", "3", 5, {2}},
      {"closed range", "2-4", 5, {1, 2, 3}},
      {"open end runs to the last page", "4-", 5, {3, 4}},
      {"open start runs from the first page", "-2", 5, {0, 1}},
      {"mixed list", "1-3,7,10-", 11, {0, 1, 2, 6, 9, 10}},
      {"overlaps are kept once", "2-4,3-5,4", 6, {1, 2, 3, 4}},
      {"any order is document order", "5,1,3", 5, {0, 2, 4}},
      {"blanks around items", " 1 , 3 - 4 ", 4, {0, 2, 3}},
      {"the last page exactly", "7-7", 7, {6}},
      {"open end on the last page", "7-", 7, {6}},
      {"a range of one page", "1-1", 1, {0}},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolvePages(ParsePageRanges(c.text), c.page_count), c.pages);
  }
}

struct BadCase {
  const char* name;
  const char* text;
  const char* message_part;
};

// These fail in the parse alone, with no page count involved.
TEST(PageRanges, RejectsWhatIsNotAList) {
  const BadCase cases[] = {
      {"empty", "", "is not a page or a range"},
      {"page zero", "0", "'0'"},
      {"range from zero", "0-3", "'0-3'"},
      {"backwards", "5-2", "write the lower page first, as 2-5"},
      {"letters", "two", "'two'"},
      {"trailing comma", "1,", "is not a page or a range"},
      {"double dash", "1--3", "'1--3'"},
      {"a dash alone", "-", "'-'"},
      {"plus sign", "+3", "'+3'"},
      {"too large for 32 bits", "99999999999", "'99999999999'"},
      {"decimal", "1.5", "'1.5'"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParsePageRanges(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(PageRanges, RefusesPagesPastTheEnd) {
  const struct {
    const char* name;
    const char* text;
    uint32_t page_count;
    // The semicolon in "it has 1 page;" makes sure that the singular is used, as "1 pages" would
    // not match.
    const char* message_part;
  } cases[] = {
      {"single page past the end", "6", 5, "page 6 is outside the document: it has 5 pages"},
      {"range ending past the end", "2-9", 5, "page 9 is outside"},
      {"open range starting past the end", "6-", 5, "page 6 is outside"},
      {"one-page document", "2", 1, "it has 1 page;"},
      {"late item of a list", "1,2,40", 3, "page 40 is outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The text is well formed here; only the page count makes it wrong, so the error is due from
      // ResolvePages().
      ResolvePages(ParsePageRanges(c.text), c.page_count);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kxv::viewer
