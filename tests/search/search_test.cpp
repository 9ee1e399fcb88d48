// The search walk: where it stops, the page it reports, what it tests,
// and the normalised copy of the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

class SearchTest : public FilterFixture {
 protected:
  void OpenAndScan(std::string bytes) {
    Open(std::move(bytes));
    flt().ScnFile();
  }

  // The byte position of the current unit's character.
  uint32_t HitPos() {
    const AscFlt& f = flt();
    return f.last_read_pos + f.offsets[f.current_at - f.decoded];
  }
};

TEST_F(SearchTest, StopsAtTheFirstHitFromThePageAndReportsItsPage) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t from_page;
    std::u16string text;
    uint16_t found;
    uint32_t page;
    uint32_t hit_pos;  // when found
  };
  const std::string lf130(130, '\n');
  const Case cases[] = {
      {"hit on the first character", "abc", 0, u"ab", 1, 0, 0},
      {"first of two hits", "xab ab", 0, u"ab", 1, 0, 1},
      {"across pages of line feeds", lf130 + "hit", 0, u"hit", 1, 2, 130},
      {"across form feeds", "a\fb\fhit", 0, u"hit", 1, 2, 4},
      {"from a later page", "hit\fhit\fx", 1, u"hit", 1, 1, 4},
      {"nothing from the last page", "hit\fx", 1, u"hit", 0, 1, 0},
      {"not in the file", "abc\fdef", 0, u"zz", 0, 1, 0},
      {"begins with LF", "a\nb", 0, u"\nb", 0, 0, 0},
      {"begins with FF", "a\fb", 0, u"\fb", 0, 1, 0},
      {"begins with SI",
       "a\x0F"
       "b",
       0,
       u"\x0F"
       "b",
       0, 0, 0},
      {"begins with DC2",
       "a\x12"
       "b",
       0,
       u"\x12"
       "b",
       0, 0, 0},
      {"begins with ESC",
       "a\x1B"
       "E",
       0,
       u"\x1B"
       "E",
       0, 0, 0},
      {"begins with HT", "a\txb", 0, u"\tx", 1, 0, 1},
      {"begins with CR", "a\r\nb", 0, u"\r\n", 1, 0, 1},
      {"holds a line feed", "a\nb", 0, u"a\nb", 1, 0, 0},
      {"command character never tested",
       "\x1B"
       "EEx",
       0, u"EE", 0, 0, 0},
      {"the character after the command is",
       "\x1B"
       "EE",
       0, u"E", 1, 0, 2},
      {"parameter never tested",
       "\x1B"
       "CAx",
       0, u"A", 0, 0, 0},
      {"after a bare command, input again",
       "\x1B"
       "-1x",
       0, u"1x", 1, 0, 2},
      {"longer than the file", "ab", 0, u"abc", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenAndScan(c.bytes);
    flt().SetPos(c.from_page, 0);
    EXPECT_EQ(flt().Search(c.text.c_str(), 0, 0, 0), c.found);
    EXPECT_EQ(flt().current_page, c.page);
    EXPECT_EQ(flt().state.at_end, c.found ? 0u : 1u);
    if (c.found) {
      EXPECT_EQ(HitPos(), c.hit_pos);
      EXPECT_EQ(flt().current, c.text[0]);
      // The rest of the hit is still to be read.
      EXPECT_EQ(flt().state.position, c.hit_pos + 1);
    }
  }
}

// The hits the match rule defines, found by trying every start in full:
// the reference the walk's shifts must agree with.
std::vector<uint32_t> EveryStart(const std::string& bytes, const std::u16string& text,
                                 bool ignore_case) {
  const auto same = [ignore_case](char a, char16_t b) {
    const auto fold = [ignore_case](char16_t c) {
      return ignore_case && c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    };
    return fold(static_cast<unsigned char>(a)) == fold(b);
  };
  std::vector<uint32_t> hits;
  for (std::size_t at = 0; at + text.size() <= bytes.size(); ++at) {
    std::size_t k = 0;
    while (k < text.size() && same(bytes[at + k], text[k])) ++k;
    if (k == text.size()) hits.push_back(static_cast<uint32_t>(at));
  }
  return hits;
}

TEST_F(SearchTest, ShiftsPastStartsThatCannotHoldTheTextFindEveryHit) {
  // Texts that overlap themselves, where a shift too far would lose a
  // hit, in one line or across the blocks of the reader.
  const std::string big = std::string(40000, 'a') + "aab" + std::string(20000, 'a') + "AaB";
  const struct {
    const char* name;
    std::string bytes;
    std::u16string text;
    uint32_t flags;
  } cases[] = {
      {"a border of one", "aaab aab ab", u"aab", 0},
      {"a border of two", "abababc ababc abc", u"ababc", 0},
      {"overlapping hits", "aaaaa", u"aa", 0},
      {"ignoring case", "AaAaB aAb aab", u"AAB", 1},
      {"a mismatch on the first unit", "xyzxyzx", u"zx", 0},
      {"the text twice in a row", "abcabcabc", u"abcabc", 0},
      {"across blocks, ignoring case", big, u"aab", 1},
      {"a long text across the end of a block",
       std::string(16484, 'a') + "b" + std::string(100, 'a'), std::u16string(200, u'a') + u"b", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenAndScan(c.bytes);
    flt().SetPos(0, 0);
    std::vector<uint32_t> found;
    while (found.size() < 100 && flt().Search(c.text.c_str(), c.flags, 0, 0) == 1) {
      found.push_back(HitPos());
    }
    EXPECT_EQ(found, EveryStart(c.bytes, c.text, c.flags != 0));
  }
}

TEST_F(SearchTest, EachUnitIsComparedABoundedNumberOfTimesWhateverTheText) {
  // A line of A's and a text of m A's and a B, ignoring case so that no
  // look at the bytes can help: trying each start in full compares about
  // m units a start. The shifts keep the comparisons within a few per unit
  // of the file, for every m.
  const std::string line(200000, 'A');
  for (const std::size_t m : {1u, 50u, 500u, 4000u, 12000u}) {
    SCOPED_TRACE(m);
    const std::u16string text = std::u16string(m, u'a') + u"b";
    OpenAndScan(line);
    flt().SetPos(0, 0);
    flt().unit_comparisons = 0;
    EXPECT_EQ(flt().Search(text.c_str(), 1, 0, 0), 0);
    // The text's own table takes about 2m; the walk at most 2 a unit.
    EXPECT_LE(flt().unit_comparisons, 2 * line.size() + 4 * m) << "comparisons";
  }
}

// There is no SetPos between the calls, so each search resumes where the last one stopped. The a
// at byte 3 fails against "aa", and the walk must go on by a single unit to find the hit at 4.
TEST_F(SearchTest, NextSearchGoesOnBehindTheHitsFirstUnit) {
  OpenAndScan("ab aab");
  flt().SetPos(0, 0);
  const std::vector<uint32_t> expected = {0, 4};
  for (uint32_t pos : expected) {
    ASSERT_EQ(flt().Search(u"ab", 0, 0, 0), 1);
    EXPECT_EQ(HitPos(), pos);
  }
  EXPECT_EQ(flt().Search(u"ab", 0, 0, 0), 0);
}

TEST_F(SearchTest, HitAcrossTheEndOfAFullBlockIsFoundAndHighlighted) {
  std::string bytes(AscFlt::kBlockBytes - 2, 'x');
  bytes += "\nwxyz";
  bytes += std::string(100, 'y');
  OpenAndScan(bytes);
  flt().SetPos(0, 0);
  ASSERT_EQ(flt().Search(u"wxyz", 0, 0, 0), 1);
  EXPECT_EQ(HitPos(), AscFlt::kBlockBytes - 1);
  EXPECT_EQ(flt().current_page, 0u);

  flt().SetPos(0, 0);
  sink.Clear();
  flt().CvtFile();
  EXPECT_EQ(sink.CountOf("PTX_WriteHilited(\"wxyz\")"), 1u);
  std::u16string drawn;
  for (const auto& c : sink.calls()) drawn += c.units;
  std::string expected = bytes;
  expected.erase(AscFlt::kBlockBytes - 2, 1);
  EXPECT_EQ(drawn, std::u16string(expected.begin(), expected.end()));
}

TEST_F(SearchTest, AtTheEndOfTheFileEndsThePageAndSetsTheText) {
  OpenAndScan("abc");
  ASSERT_EQ(flt().state.at_end, 1u);
  sink.Clear();
  ClearTrace();
  file->clear_calls();
  EXPECT_EQ(flt().Search(u"ab", 1, 0, 3), 0);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"PAG_End()"});
  EXPECT_TRUE(Traced("\n ASCSearch - ENTER"));
  ASSERT_NE(flt().search_normalized, nullptr);
  EXPECT_EQ(flt().search_text, flt().search_normalized);
  EXPECT_EQ(std::u16string(flt().search_text), u"ab");
  EXPECT_EQ(flt().search_length, 2);
  EXPECT_EQ(flt().search_flags, 1u);
  EXPECT_EQ(flt().search_option, 3u);
  // Nothing was read.
  EXPECT_TRUE(file->calls().empty());
}

TEST_F(SearchTest, CallsOnlyWhatTheHandlersCallAndOnePageEndAtTheEnd) {
  OpenAndScan("a\nb\fc");
  flt().SetPos(0, 0);
  sink.Clear();
  EXPECT_EQ(flt().Search(u"zz", 0, 0, 0), 0);
  EXPECT_EQ(sink.Texts(),
            (std::vector<std::string>{"PPS_AMI(720)", "PPS_RMB(240)", "PAG_End()", "PAG_End()"}));
  EXPECT_EQ(flt().current_page, 1u);
}

TEST_F(SearchTest, AWalkWithoutAHitEndsOnTheScansLastPage) {
  // Line ends after the last page break are no page to the scan, so the
  // walk that runs through them ends on the page before them.
  const std::string lf60(60, '\n');
  const struct {
    const char* name;
    std::string bytes;
    uint32_t last_page;
  } cases[] = {
      {"text on the last page", "a\fb", 1}, {"a form feed, then line ends", "a\fb\f\r\n\n", 1},
      {"the page filled last", lf60, 0},    {"the page filled, then a line end", lf60 + "\n", 0},
      {"two pages filled", lf60 + lf60, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenAndScan(c.bytes);
    ASSERT_EQ(flt().current_page, c.last_page + 1) << "pages the scan counted";
    flt().SetPos(0, 0);
    sink.Clear();
    EXPECT_EQ(flt().Search(u"\r", 0, 0, 0), 0) << "a line end in the blank tail";
    EXPECT_EQ(flt().current_page, c.last_page);
    EXPECT_EQ(flt().state.at_end, 1u);
    EXPECT_EQ(sink.CountOf("PAG_End"), c.last_page + 1);
  }
}

TEST_F(SearchTest, StopsWhenAPageEndAnswersZero) {
  OpenAndScan("a\fb hit");
  flt().SetPos(0, 0);
  bdt::SetPageEndAnswers(bdt, {}, 0);
  EXPECT_EQ(flt().Search(u"hit", 0, 0, 0), 0);
  EXPECT_EQ(flt().state.at_end, 0u);
  EXPECT_EQ(flt().current_page, 1u);
  EXPECT_EQ(flt().state.position, 2u);
}

TEST_F(SearchTest, SearchesAndHighlightsTheNormalisedText) {
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string normalised;
  };
  // U+0958 is excluded from composition: its normal form is two units,
  // more than the text's length plus one leaves room for.
  const Case cases[] = {
      {"unchanged", u"ab", u"ab"},
      {"composes to fewer units", u"e\u0301", u"\u00E9"},
      {"decomposes to more units", u"\u0958", u"\u0915\u093C"},
      {"decomposes to three units", u"\uFB2C", u"\u05E9\u05BC\u05C1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string content = u"x" + c.normalised + u"y";
    std::string bytes = "\xFF\xFE";
    for (char16_t u : content) {
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>(u >> 8);
    }
    OpenAndScan(bytes);
    flt().SetPos(0, 0);
    EXPECT_EQ(flt().Search(c.text.c_str(), 0, 0, 0), 1);
    ASSERT_NE(flt().search_normalized, nullptr);
    EXPECT_EQ(std::u16string(flt().search_normalized), c.normalised);
    EXPECT_EQ(flt().search_length, c.normalised.size());
    EXPECT_EQ(HitPos(), 4u);

    flt().SetPos(0, 0);
    sink.Clear();
    flt().CvtFile();
    EXPECT_EQ(sink.CountOf("PTX_WriteHilited("), 1u);
  }
}

TEST_F(SearchTest, EmptyTextHighlightsNothingWhenDrawn) {
  OpenAndScan("ab\ncd");
  flt().SetPos(0, 0);
  flt().Search(u"", 0, 0, 0);
  EXPECT_EQ(flt().search_length, 0);
  flt().SetPos(0, 0);
  sink.Clear();
  flt().CvtFile();
  EXPECT_EQ(sink.CountOf("PTX_WriteHilited("), 0u);
  std::u16string drawn;
  for (const auto& c : sink.calls()) drawn += c.units;
  EXPECT_EQ(drawn, u"abcd");
}

}  // namespace
}  // namespace kxv::test
