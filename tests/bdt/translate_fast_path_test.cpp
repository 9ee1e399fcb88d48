// The bulk paths of the UTF-8 translation (ASCII sixteen bytes at a time,
// one- to three-byte characters without branches) against a decoder that
// takes one byte at a time by the rules of the translation: the same units,
// offsets and consumed bytes, whatever the mix of lengths, wherever a
// sixteen-byte group or the input or output end falls.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/bdt/translate_replay.h"

namespace kxv::bdt::testing {
namespace {

// UTF-8 by the rules: one U+FFFD per maximal invalid subpart, a valid
// prefix at the input end left unconsumed, a character whose units do not
// all fit in `room` left unconsumed.
Decoded ReferenceUtf8(const std::string& s, std::size_t room) {
  Decoded d;
  std::size_t i = 0;
  const auto put = [&](char16_t u, std::size_t at) {
    d.units.push_back(u);
    d.offsets.push_back(static_cast<uint32_t>(at));
  };
  while (i < s.size() && d.units.size() < room) {
    const auto b = static_cast<uint8_t>(s[i]);
    int length = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (b < 0x80)
      length = 1;
    else if (b >= 0xC2 && b <= 0xDF)
      length = 2;
    else if (b == 0xE0) {
      length = 3;
      low = 0xA0;
    } else if (b == 0xED) {
      length = 3;
      high = 0x9F;
    } else if (b >= 0xE1 && b <= 0xEF)
      length = 3;
    else if (b == 0xF0) {
      length = 4;
      low = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3)
      length = 4;
    else if (b == 0xF4) {
      length = 4;
      high = 0x8F;
    }
    if (length == 0) {
      put(0xFFFD, i++);
      continue;
    }
    char32_t cp = length == 1 ? b : b & (0x3F >> (length - 1));
    int taken = 1;
    bool incomplete = false;
    for (; taken < length; ++taken) {
      if (i + taken == s.size()) {
        incomplete = true;
        break;
      }
      const auto c = static_cast<uint8_t>(s[i + taken]);
      if (c < (taken == 1 ? low : 0x80) || c > (taken == 1 ? high : 0xBF)) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (incomplete) break;
    if (taken < length) {
      put(0xFFFD, i);
      i += taken;
      continue;
    }
    if (cp >= 0x10000) {
      if (room - d.units.size() < 2) break;
      put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)), i);
      put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)), i);
    } else {
      put(static_cast<char16_t>(cp), i);
    }
    i += length;
  }
  d.consumed = i;
  return d;
}

void ExpectLikeReference(const std::string& bytes, std::size_t room) {
  const Decoded want = ReferenceUtf8(bytes, room);
  const Decoded got = TranslateOnce(1208, bytes, room);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.consumed, want.consumed);
  ASSERT_EQ(got.units.size(), want.units.size());
  for (std::size_t i = 0; i < want.units.size(); ++i) {
    ASSERT_EQ(got.units[i], want.units[i]) << "unit " << i;
    ASSERT_EQ(got.offsets[i], want.offsets[i]) << "offset of unit " << i;
  }
}

// Pieces the bulk paths treat differently: ASCII, each length, the edges
// of each range, and the invalid forms the general decoder must catch.
const char* const kPieces[] = {
    "a",
    " ",
    "\n",
    "\x7F",
    "\x01",
    "\xC2\x80",
    "\xD0\x96",
    "\xDF\xBF",  // two bytes
    "\xE0\xA0\x80",
    "\xE6\x97\xA5",
    "\xED\x9F\xBF",
    "\xEE\x80\x80",
    "\xEF\xBF\xBF",  // three bytes
    "\xF0\x9F\x98\x80",
    "\xF4\x8F\xBF\xBF",  // four bytes
    "\xC0\x80",
    "\xC1\xBF",
    "\xE0\x80\x80",
    "\xED\xA0\x80",  // overlong, surrogate
    "\x80",
    "\xBF",
    "\xF5\x80",
    "\xFF",  // never lead
    "\xC3",
    "\xE6\x97",
    "\xF0\x9F\x98",  // cut short
};

std::string RandomText(std::mt19937& rng, std::size_t pieces) {
  std::string s;
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> run(1, 40);
  for (std::size_t i = 0; i < pieces; ++i) {
    // Long ASCII runs now and then, so that whole groups of sixteen occur
    // between the other characters.
    if (kind(rng) < 3) {
      s.append(static_cast<std::size_t>(run(rng)), static_cast<char>('a' + i % 26));
    } else {
      s += kPieces[pick(rng)];
    }
  }
  return s;
}

TEST(TranslateFastPath, RandomMixesDecodeAsByTheRules) {
  std::mt19937 rng(20241);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const std::string s = RandomText(rng, 5 + round % 60);
    ExpectLikeReference(s, s.size() + 1);
    // An output end inside the text, at every room up to a few groups.
    if (round % 10 == 0) {
      for (std::size_t room = 1; room < 50; ++room) ExpectLikeReference(s, room);
    }
  }
}

TEST(TranslateFastPath, EveryPieceAtEveryPlaceOfAGroup) {
  // Each piece after k ASCII bytes and before more text, so that it meets
  // each place of a sixteen-byte group and each distance from the end.
  for (const char* piece : kPieces) {
    for (std::size_t k = 0; k < 36; ++k) {
      for (const char* tail : {"", "x", "\xD0\x96", "\xE6\x97\xA5zzzzzzzzzzzzzzzzz"}) {
        SCOPED_TRACE(::testing::Message()
                     << "piece " << ::testing::PrintToString(std::string(piece)) << " after " << k
                     << " tail " << ::testing::PrintToString(std::string(tail)));
        const std::string s = std::string(k, 'q') + piece + tail;
        ExpectLikeReference(s, s.size() + 1);
      }
    }
  }
}

TEST(TranslateFastPath, LongCyrillicAndCjkLinesInPieces) {
  // Text like a report in Russian and Japanese, decoded whole and the way
  // the reader feeds it, in pieces with the rest carried over.
  std::string s;
  for (int i = 0; i < 400; ++i) {
    s += i % 3 == 0 ? "\xD1\x81\xD1\x87\xD1\x91\xD1\x82 " : "\xE5\xB8\xB3\xE7\xB0\xBF ";
    if (i % 7 == 0) s += "account balance total\n";
  }
  ExpectLikeReference(s, s.size());
  const Decoded whole = ReferenceUtf8(s, s.size());
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{1000}}) {
    SCOPED_TRACE(::testing::Message() << "pieces of " << piece);
    const Decoded split = TranslateInPieces(1208, s, piece, 64);
    EXPECT_EQ(split.units, whole.units);
    EXPECT_EQ(split.offsets, whole.offsets);
  }
}

TEST(TranslateFastPath, SingleByteRunsDecodeAsEachByteAlone) {
  // A byte given alone never meets the bulk path; the whole text, with
  // ASCII runs of every length around the other bytes, must give the same
  // unit for every byte, at its own offset.
  std::mt19937 rng(5150);
  // Runs long enough for several groups of 32 at a time, and short ones.
  std::uniform_int_distribution<int> run(0, 130);
  std::uniform_int_distribution<int> high(0x80, 0xFF);
  for (uint16_t code_page : {uint16_t{1252}, uint16_t{437}, uint16_t{866}, uint16_t{28592}}) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(::testing::Message() << "code page " << code_page << " round " << round);
      std::string s;
      while (s.size() < 1500) {
        s.append(static_cast<std::size_t>(run(rng)), static_cast<char>('A' + s.size() % 26));
        s.push_back(static_cast<char>(round % 4 == 0 ? '\n' : high(rng)));
      }
      const Decoded whole = TranslateOnce(code_page, s, s.size());
      ASSERT_EQ(whole.status, 0);
      ASSERT_EQ(whole.units.size(), s.size());
      for (std::size_t i = 0; i < s.size(); ++i) {
        const Decoded one = TranslateOnce(code_page, s.substr(i, 1), 1);
        ASSERT_EQ(one.units.size(), 1u);
        ASSERT_EQ(whole.units[i], one.units[0]) << "byte " << i;
        ASSERT_EQ(whole.offsets[i], i);
      }
    }
  }
}

}  // namespace
}  // namespace kxv::bdt::testing
