// The search's tight loop over the units in hand against the walk that
// fetches and tests every unit on its own: every hit, every stop, the
// calls, the trace and the reader state must be the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "search/search_walk.h"
#include "tests/support/doc_generator.h"
#include "tests/support/filter_fixture.h"
#include "tests/support/overstrike.h"

namespace kxv::test {
namespace {

// What one Search leaves that anyone can see.
struct Stop {
  uint16_t found;
  uint32_t page, fpos, last_read_pos, line_no, eof;
  uint16_t current, left, decoded, last_bytes_read;
  std::ptrdiff_t char_at, next_at;
  uint32_t hit_pos;  // byte position of the hit's first unit; 0 without a hit

  bool operator==(const Stop&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Stop& s) {
  return os << "{found " << s.found << " page " << s.page << " fpos " << s.fpos << " char "
            << s.current << " at " << s.char_at << " left " << s.left << "}";
}

struct Walk {
  std::vector<Stop> stops;
  std::vector<std::string> calls;
  std::vector<std::string> trace;
};

struct Query {
  const char* name;
  std::u16string text;
  uint32_t flags;
  uint32_t option;
};

class SearchFastWalkTest : public FilterFixture {
 protected:
  ~SearchFastWalkTest() override { SetSearchFastWalk(true); }

  // Searches from page `from` again and again, each search going on from
  // where the last one stopped, until one answers 0 at the end of the file;
  // at most `limit` searches. With `page_ends`, BDT_PAG_End answers those
  // values in turn during the searches, then 1.
  Walk SearchAll(const GeneratedDoc& doc, const Query& q, uint32_t from, bool fast,
                 std::size_t limit = 400, const std::vector<int32_t>& page_ends = {}) {
    Make(doc.bytes);
    if (doc.code_page != 0) flt().SetCodePage(doc.code_page);
    EXPECT_EQ(flt().OpenFile(0), 1);
    flt().ScnFile();
    flt().SetPos(from, 0);
    kxv::bdt::SetPageEndAnswers(bdt, page_ends, 1);
    sink.Clear();
    ClearTrace();
    SetSearchFastWalk(fast);
    Walk w;
    for (std::size_t i = 0; i < limit; ++i) {
      const uint16_t found = flt().Search(q.text.c_str(), q.flags, 0, q.option);
      const AscFlt& f = flt();
      w.stops.push_back({found, f.current_page, f.state.position, f.last_read_pos,
                         static_cast<uint32_t>(f.state.line_no), f.state.at_end, f.current,
                         f.units_left, f.decoded_count, f.last_bytes_read, f.current_at - f.decoded,
                         f.next_unit - f.decoded,
                         found == 1 ? f.last_read_pos + f.offsets[f.current_at - f.decoded] : 0});
      if (found == 0 && f.state.at_end != 0) break;
    }
    w.calls = sink.Texts();
    w.trace = trace;
    return w;
  }

  void ExpectSameWalks(const GeneratedDoc& doc, const Query& q, uint32_t from) {
    const Walk slow = SearchAll(doc, q, from, false);
    const Walk fast = SearchAll(doc, q, from, true);
    ASSERT_EQ(fast.stops.size(), slow.stops.size());
    for (std::size_t i = 0; i < slow.stops.size(); ++i) {
      EXPECT_EQ(fast.stops[i], slow.stops[i]) << "search " << i;
    }
    EXPECT_EQ(fast.calls, slow.calls);
    EXPECT_EQ(fast.trace, slow.trace);
  }
};

const Query kQueries[] = {
    {"marker", u"Zq", 0, 0},
    {"marker, any case", u"zQ", 1, 0},
    {"marker, any case and accents", u"ZQ", 1, 1},
    {"one unit", u"Z", 0, 0},
    {"absent", u"Xyzzy", 0, 0},
    {"longer than a block's tail", u"Zq" + std::u16string(40, u'q'), 0, 0},
    {"empty", u"", 0, 0},
};

TEST_F(SearchFastWalkTest, FindsWhatTheUnitByUnitWalkFinds) {
  for (DocEncoding encoding :
       {DocEncoding::kWindows1252, DocEncoding::kUtf8, DocEncoding::kCp932}) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      DocOptions options;
      options.encoding = encoding;
      options.size = 40000 + seed * 9000;  // several blocks
      const GeneratedDoc doc = GenerateDoc(seed, options);
      for (const Query& q : kQueries) {
        SCOPED_TRACE(testing::Message() << "encoding " << static_cast<int>(encoding) << " seed "
                                        << seed << " " << q.name);
        ExpectSameWalks(doc, q, 0);
      }
    }
  }
}

TEST_F(SearchFastWalkTest, FindsWhatTheUnitByUnitWalkFindsThroughOverstrikes) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    DocOptions options;
    options.overstrike = true;
    options.size = 40000 + seed * 9000;
    const GeneratedDoc doc = GenerateDoc(seed, options);
    for (const Query& q : kQueries) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " " << q.name);
      ExpectSameWalks(doc, q, 0);
    }
  }
}

TEST_F(SearchFastWalkTest, HitsFoundMatchTheDocument) {
  // The walk is compared with the units the generator wrote: the fast walk
  // must stop at every occurrence of the marker outside escape sequences
  // and nowhere else, so the two walks cannot agree on a wrong answer.
  for (const bool overstrike : {false, true}) {
    SCOPED_TRACE(overstrike ? "overstruck" : "plain");
    DocOptions options;
    options.escapes = false;
    options.overstrike = overstrike;
    options.size = 60000;
    const GeneratedDoc doc = GenerateDoc(7, options);
    std::vector<uint32_t> expected;
    for (std::size_t i = 0; i + 1 < doc.units.size(); ++i) {
      if (ReadsAt(doc.units, i, u"Zq")) {
        expected.push_back(doc.offsets[i]);
      }
    }
    ASSERT_GT(expected.size(), 3u);
    const Walk fast = SearchAll(doc, {"marker", u"Zq", 0, 0}, 0, true);
    std::vector<uint32_t> hits;
    for (const Stop& s : fast.stops) {
      if (s.found == 1) hits.push_back(s.hit_pos);
    }
    EXPECT_EQ(hits, expected);
  }
}

TEST_F(SearchFastWalkTest, StopsWhenAPageEndAnswersStop) {
  // BDT_PAG_End answering 0 ends the search at that page; both walks must
  // stop on the same character.
  DocOptions options;
  options.size = 50000;
  const GeneratedDoc doc = GenerateDoc(3, options);
  for (int32_t stop_after : {0, 1, 4}) {
    SCOPED_TRACE(testing::Message() << "stop after " << stop_after << " pages");
    std::vector<int32_t> answers(static_cast<std::size_t>(stop_after), 1);
    answers.push_back(0);
    const Query absent{"absent", u"Xyzzy", 0, 0};
    const Walk slow = SearchAll(doc, absent, 0, false, 1, answers);
    const Walk fast = SearchAll(doc, absent, 0, true, 1, answers);
    ASSERT_EQ(slow.stops.size(), 1u);
    ASSERT_EQ(fast.stops.size(), 1u);
    EXPECT_EQ(fast.stops[0], slow.stops[0]);
    EXPECT_EQ(slow.stops[0].eof, 0u);
    EXPECT_EQ(slow.stops[0].page, static_cast<uint32_t>(stop_after) + 1);
    EXPECT_EQ(fast.calls, slow.calls);
  }
}

TEST_F(SearchFastWalkTest, StopsOnLayoutCodesAtBlockEdges) {
  // A layout code or a hit right before, at and after the end of a full
  // block, where the loop hands over to the walk unit by unit.
  const std::size_t block = AscFlt::kBlockBytes;
  for (char code : {'\n', '\f', '\x0F', '\x12', '\x1B'}) {
    for (std::size_t at : {block - 3, block - 2, block - 1, block, block + 1}) {
      SCOPED_TRACE(testing::Message() << "code " << int(code) << " at " << at);
      GeneratedDoc doc;
      doc.code_page = 1252;
      doc.bytes = std::string(at, 'x') + code + "Eab" + std::string(30, 'y') + "ab\fab";
      ExpectSameWalks(doc, {"ab", u"ab", 0, 0}, 0);
      ExpectSameWalks(doc, {"xab", u"xab", 0, 0}, 0);
    }
  }
}

}  // namespace
}  // namespace kxv::test
