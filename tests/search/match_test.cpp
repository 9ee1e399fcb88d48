// The search text and the match rule at the reader's current unit,
// including the re-read when a hit could run past a full block.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

class MatchTest : public FilterFixture {
 protected:
  // Makes unit `index` of the file current, reading from the start.
  void Walk(std::size_t index) {
    flt().RestartAt(flt().bom_length);
    for (std::size_t i = 0; i <= index; ++i) ASSERT_EQ(flt().GetNextChar(1), 0) << i;
  }

  std::size_t Seeks() const {
    std::size_t n = 0;
    for (const auto& c : file->calls()) n += c.kind == 'S';
    return n;
  }
};

TEST_F(MatchTest, SetSearchTextKeepsTheTextAndItsLength) {
  struct Case {
    const char* name;
    std::u16string text;
    uint16_t length;
  };
  const Case cases[] = {
      {"two units", u"ab", 2},
      {"empty", u"", 0},
      {"a surrogate pair", u"\U0001F600", 2},
      {"a control unit counts", u"a\nb", 3},
      {"65535 units", std::u16string(65535, u'a'), 65535},
      {"the 16-bit length wraps", std::u16string(65537, u'a'), 1},
  };
  Open("x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flt().SetSearchText(c.text.c_str(), 7), 0);
    EXPECT_EQ(flt().search_text, c.text.c_str());
    EXPECT_EQ(flt().search_length, c.length);
    EXPECT_EQ(flt().search_flags, 7u);
  }
}

TEST_F(MatchTest, NullTextStopsTheSearchAndKeepsTheLength) {
  Open("x");
  const std::u16string text = u"abc";
  flt().SetSearchText(text.c_str(), 1);
  EXPECT_EQ(flt().SetSearchText(nullptr, 0), 0);
  EXPECT_EQ(flt().search_text, nullptr);
  EXPECT_EQ(flt().search_length, 3);
  EXPECT_EQ(flt().search_flags, 0u);
}

TEST_F(MatchTest, ComparesAtTheCurrentUnit) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t at;
    std::u16string text;
    uint32_t flags;
    uint32_t option;
    uint16_t answer;
  };
  const Case cases[] = {
      {"equal", "xAby", 1, u"Ab", 0, 0, 1},
      {"one unit", "xAby", 3, u"y", 0, 0, 1},
      {"not at this unit", "xAby", 0, u"Ab", 0, 0, 0},
      {"case differs", "xAby", 1, u"ab", 0, 0, 0},
      {"case ignored by the flags", "xAby", 1, u"ab", 1, 0, 1},
      {"any nonzero flags", "xAby", 1, u"ab", 0x80, 0, 1},
      {"diacritic differs", "x\xE9y", 1, u"e", 0, 0, 0},
      {"diacritic ignored by the option", "x\xE9y", 1, u"e", 0, 5, 1},
      {"control units compared as they stand", "a\nb", 0, u"a\nb", 0, 0, 1},
      {"whole rest of the file", "xAby", 1, u"Aby", 0, 0, 1},
      {"longer than the rest", "xAby", 2, u"by!", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.bytes);
    Walk(c.at);
    flt().SetSearchText(c.text.c_str(), c.flags);
    flt().search_option = c.option;
    const uint16_t left = flt().units_left;
    EXPECT_EQ(flt().MatchSearchText(), c.answer);
    // Without a full block nothing is read again.
    EXPECT_EQ(flt().units_left, left);
    EXPECT_EQ(flt().current, static_cast<char16_t>(static_cast<uint8_t>(c.bytes[c.at])));
  }
}

TEST_F(MatchTest, AUnitFollowedByBackspaceIsStruckOver) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t at;
    std::u16string text;
    uint32_t flags;
    uint16_t answer;
    uint32_t span;  // units of the hit, on a hit
  };
  const Case cases[] = {
      {"a bold word", "N\bNA\bAM\bME\bE", 0, u"NAME", 0, 1, 12},
      {"an underlined word", "_\bf_\bi_\bl_\be", 0, u"file", 0, 1, 12},
      {"bold, any case", "N\bNA\bA", 0, u"na", 1, 1, 6},
      {"the pair counts as the unit after it", "x\bab", 0, u"ab", 0, 1, 4},
      {"x, BS, underscore reads the underscore", "x\b_", 0, u"_", 0, 1, 3},
      {"the struck unit itself is not read", "x\bab", 0, u"xb", 0, 0, 0},
      {"plain then bold", "aN\bN", 0, u"aN", 0, 1, 4},
      {"a last unit struck over reads what strikes it", "abc\bd", 0, u"abc", 0, 0, 0},
      {"... and is found as that", "abc\bd", 0, u"abd", 0, 1, 5},
      {"struck twice", "x\by\bz", 0, u"z", 0, 1, 5},
      {"a backspace that strikes nothing", "\bab", 0, u"\bab", 0, 1, 3},
      {"at the second of the pair", "N\bNA", 2, u"NA", 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.bytes);
    Walk(c.at);
    flt().SetSearchText(c.text.c_str(), c.flags);
    EXPECT_EQ(flt().MatchSearchText(), c.answer);
    if (c.answer == 1) {
      EXPECT_EQ(flt().hit_units, c.span);
    }
    EXPECT_EQ(flt().current, static_cast<char16_t>(static_cast<uint8_t>(c.bytes[c.at])));
  }
}

TEST_F(MatchTest, OverstruckHitAcrossAFullBlockIsReadAgain) {
  // The hit's units run past the block, and so does the BS that decides
  // whether its last unit is struck over.
  std::string bytes(AscFlt::kBlockBytes - 3, 'x');
  bytes += "N\bNA\bA";
  Open(bytes);
  Walk(AscFlt::kBlockBytes - 3);
  ASSERT_EQ(flt().current, u'N');
  const std::u16string text = u"NA";
  flt().SetSearchText(text.c_str(), 0);
  EXPECT_EQ(flt().MatchSearchText(), 1);
  EXPECT_EQ(flt().hit_units, 6u);
  EXPECT_EQ(flt().last_read_pos, AscFlt::kBlockBytes - 3);
  EXPECT_EQ(flt().current_at, flt().decoded);

  // At the block's last units the BS after the text's end is not yet read.
  std::string tail(AscFlt::kBlockBytes - 2, 'x');
  tail += "ab\bc";
  Open(tail);
  Walk(AscFlt::kBlockBytes - 2);
  const std::u16string ab = u"ab";
  flt().SetSearchText(ab.c_str(), 0);
  EXPECT_EQ(flt().MatchSearchText(), 0);
  const std::u16string ac = u"ac";
  flt().SetSearchText(ac.c_str(), 0);
  EXPECT_EQ(flt().MatchSearchText(), 1);
}

TEST_F(MatchTest, HitPastTheEndOfAFullBlockIsReadAgainFromItsStart) {
  std::string bytes(AscFlt::kBlockBytes - 1, 'x');
  bytes += "abc";
  Open(bytes);
  Walk(AscFlt::kBlockBytes - 1);
  ASSERT_EQ(flt().current, u'a');
  ASSERT_EQ(flt().units_left, 0);
  const std::u16string text = u"abc";
  flt().SetSearchText(text.c_str(), 0);
  file->clear_calls();
  EXPECT_EQ(flt().MatchSearchText(), 1);
  ASSERT_EQ(Seeks(), 1u);
  EXPECT_EQ(file->calls().front().value, AscFlt::kBlockBytes - 1);
  EXPECT_EQ(flt().last_read_pos, AscFlt::kBlockBytes - 1);
  EXPECT_EQ(flt().current, u'a');
  EXPECT_EQ(flt().current_at, flt().decoded);
  EXPECT_EQ(flt().state.position, AscFlt::kBlockBytes);
  EXPECT_EQ(flt().units_left, 2);
}

TEST_F(MatchTest, NoReReadAfterAShortBlock) {
  Open("xxa");
  Walk(2);
  const std::u16string text = u"ab";
  flt().SetSearchText(text.c_str(), 0);
  file->clear_calls();
  EXPECT_EQ(flt().MatchSearchText(), 0);
  EXPECT_EQ(Seeks(), 0u);
  EXPECT_EQ(flt().state.position, 3u);
}

// A UTF-8 file whose first block, read after the mark, ends with the two
// units of one four-byte character.
std::string PairAtTheBlockEnd() {
  // The mark is 3 bytes and is not part of the block: kBlockBytes - 4 letters plus the 4 bytes of
  // the character fill it exactly, giving kBlockBytes - 2 units.
  std::string bytes = "\xEF\xBB\xBF";
  bytes += std::string(AscFlt::kBlockBytes - 4, 'x');
  bytes +=
      "\xF0\x9F\x98\x80"
      "bc";  // U+1F600
  return bytes;
}

TEST_F(MatchTest, ReReadAtTheSecondHalfOfAPairKeepsItCurrent) {
  Open(PairAtTheBlockEnd());
  const std::size_t low = AscFlt::kBlockBytes - 4 + 1;
  Walk(low);
  ASSERT_EQ(flt().current, 0xDE00);
  ASSERT_EQ(flt().units_left, 0);
  const uint32_t fpos = flt().state.position;
  const std::u16string text = u"zz";
  flt().SetSearchText(text.c_str(), 0);
  file->clear_calls();
  EXPECT_EQ(flt().MatchSearchText(), 0);
  EXPECT_EQ(Seeks(), 1u);
  EXPECT_EQ(flt().current, 0xDE00);
  EXPECT_EQ(*flt().current_at, 0xDE00);
  EXPECT_EQ(flt().state.position, fpos);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().current, u'b');
}

TEST_F(MatchTest, HitBeginningAtTheSecondHalfOfAPairIsComparedThere) {
  Open(PairAtTheBlockEnd());
  Walk(AscFlt::kBlockBytes - 4 + 1);
  const std::u16string text =
      u"\xDE00"
      "b";
  flt().SetSearchText(text.c_str(), 0);
  EXPECT_EQ(flt().MatchSearchText(), 1);
  EXPECT_EQ(flt().current_at[0], 0xDE00);
  EXPECT_EQ(flt().current_at[1], u'b');
}

TEST_F(MatchTest, DrawingWithAReReadAtAPairDrawsEveryUnitOnce) {
  const std::string bytes = PairAtTheBlockEnd();
  Open(bytes);
  const std::u16string text = u"zz";
  flt().SetSearchText(text.c_str(), 0);
  sink.Clear();
  flt().CvtFile();
  std::u16string drawn;
  // The units of all calls are joined, so a half lost or repeated by a re-read shows up wherever
  // the runs are split.
  for (const auto& c : sink.calls()) drawn += c.units;
  std::u16string expected(AscFlt::kBlockBytes - 4, u'x');
  expected += u"\U0001F600bc";
  EXPECT_EQ(drawn, expected);
}

}  // namespace
}  // namespace kxv::test
