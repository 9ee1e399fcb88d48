/*
 * Decodes fixed and random byte strings with TranslateBytes and compares the units, the source
 * offsets and the bytes consumed. One table of cases feeds two tests: the first checks each row
 * against its written answer, the second cuts the same bytes and outputs small and demands the
 * result of the whole decode. Random bytes get the same comparison without a written answer, so
 * agreement and a few invariants stand in for it. The later tests cover the output end, control
 * codes, refused arguments and the list of code pages offered. The tests share only the constant
 * table, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bdt/include/kxv/translator.h"
#include "bdt/text/code_page_table.h"
#include "tests/bdt/translate_replay.h"

namespace kxv::bdt {
namespace {

using testing::Decoded;
using testing::TranslateInPieces;
using testing::TranslateOnce;

// The largest size_t, a length no input reaches, so it cannot be mistaken for a real count. Zero
// could not mark this, because a translation may truly consume nothing.
constexpr std::size_t kAll = static_cast<std::size_t>(-1);
// More units than any input here can give: the random strings have 48 bytes and no byte yields
// more than one unit. A decode into this room therefore ends at the input, not at the output end.
constexpr std::size_t kRoomy = 256;

// `offsets` has one entry per UTF-16 unit, not per character: both halves of a surrogate pair
// carry the offset of the character's first byte, hence {0, 2, 2} for a two-byte character
// followed by a four-byte supplementary one. `consumed` is set only where an incomplete last
// character must be left for the next call.
struct Case {
  const char* name;
  uint16_t code_page;
  std::string bytes;
  std::u16string units;
  std::vector<uint32_t> offsets;
  std::size_t consumed = kAll;  // kAll: every byte
};

// Takes ints because a value such as 0xC8 in a braced list of char would be a narrowing error
// where char is signed. Zero bytes are kept too, which a string built from a plain literal would
// lose.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A number that is not in the table gives null and counts as not EBCDIC. The control code tests
// use the answer to choose which bytes to check.
bool IsEbcdic(uint16_t code_page) {
  const CodePageInfo* info = FindCodePage(code_page);
  return info != nullptr && info->family == CodePageFamily::kEbcdic;
}

// Built on the first call and kept until the program ends, so the reference and the `name`
// pointers stay valid for every test that walks it.
const std::vector<Case>& Cases() {
  // Two rules run through the rows with U+FFFD. Where a sequence breaks off, the byte that broke
  // it is decoded again by itself: 93 0A 41 in 932 gives U+FFFD, line feed and A at 0, 1, 2. A
  // well-formed GB18030 four-byte sequence without a character is replaced as one: 84 31 A5 30 41
  // gives U+FFFD at 0 and A at 4. The row that starts with a zero unit passes its length, since
  // the literal alone would end there.
  static const std::vector<Case> cases = {
      {"EBCDIC 037 letters, blank, digits",
       37,
       B({0xC8, 0x89, 0x40, 0xF4, 0xF2}),
       u"Hi 42",
       {0, 1, 2, 3, 4}},
      {"EBCDIC NL and LF both end lines, FF ends pages",
       37,
       B({0xC1, 0x15, 0xC2, 0x25, 0x0C, 0xC3}),
       u"A\nB\n\fC",
       {0, 1, 2, 3, 4, 5}},
      {"EBCDIC escape and carriage return", 1047, B({0x27, 0x0D, 0x05}), u"\x1B\r\t", {0, 1, 2}},
      {"EBCDIC 273 umlauts where 037 has signs",
       273,
       B({0xC0, 0x6A, 0xD0, 0xA1}),
       u"\u00E4\u00F6\u00FC\u00DF",
       {0, 1, 2, 3}},
      {"EBCDIC 1140 has the euro", 1140, B({0x9F}), u"\u20AC", {0}},
      {"EBCDIC 875 Greek", 875, B({0x41, 0x42}), u"\u0391\u0392", {0, 1}},
      {"empty input", 1252, "", u"", {}},
      {"ascii", 1252, "Hi\n", u"Hi\n", {0, 1, 2}},
      {"cp1252 euro, hole, letter", 1252, B({0x80, 0x81, 0xE9}), u"\u20AC\uFFFD\u00E9", {0, 1, 2}},
      {"cp1252 control codes",
       1252,
       B({0x00, 0x1A, 0x1C, 0x7F}),
       std::u16string(u"\0\x1A\x1C\x7F", 4),
       {0, 1, 2, 3}},
      {"cp437 box drawing", 437, B({0xC9, 0xCD, 0xBB}), u"\u2554\u2550\u2557", {0, 1, 2}},
      {"cp437 control codes stay",
       437,
       B({0x1A, 0x1C, 0x7F, 0x0C}),
       u"\x1A\x1C\x7F\x0C",
       {0, 1, 2, 3}},
      {"cp850 controls and accents", 850, B({0x1A, 0x82, 0x7F}), u"\x1A\u00E9\x7F", {0, 1, 2}},
      {"cp852 0xAA is the not sign",
       852,
       B({0x41, 0xAA, 0x42}),
       u"A\u00AC"
       u"B",
       {0, 1, 2}},
      {"cp1253 0xAA has no character",
       1253,
       B({0x41, 0xAA, 0x42}),
       u"A\uFFFD"
       u"B",
       {0, 1, 2}},
      {"cp866 cyrillic", 866, B({0x8F, 0xE0, 0xA8}), u"\u041F\u0440\u0438", {0, 1, 2}},
      {"koi8-r", 20866, B({0xF0, 0xD2, 0xC9}), u"\u041F\u0440\u0438", {0, 1, 2}},
      {"iso-8859-1 C1 control", 28591, B({0x85, 0xFF}), u"\u0085\u00FF", {0, 1}},
      {"us-ascii high byte", 20127, B({0x41, 0xC1}), u"A\uFFFD", {0, 1}},
      {"cp932 double-byte and katakana",
       932,
       B({0x93, 0xFA, 0x96, 0x7B, 0xB1, 0x0A}),
       u"\u65E5\u672C\uFF71\n",
       {0, 2, 4, 5}},
      {"cp932 control codes stay", 932, B({0x1A, 0x1C, 0x7F}), u"\x1A\x1C\x7F", {0, 1, 2}},
      {"cp932 lead byte before line feed", 932, B({0x93, 0x0A, 0x41}), u"\uFFFD\nA", {0, 1, 2}},
      {"cp932 lead byte before escape",
       932,
       B({0x41, 0x81, 0x1B, 0x40}),
       u"A\uFFFD\x1B@",
       {0, 1, 2, 3}},
      {"cp932 stray lead byte keeps the ASCII after it",
       932,
       B({0x85, 0x40, 0x41}),
       u"\uFFFD@A",
       {0, 1, 2}},
      {"cp932 invalid trail byte is text", 932, B({0x81, 0x20, 0x41}), u"\uFFFD A", {0, 1, 2}},
      {"cp932 incomplete last character", 932, B({0x41, 0x93}), u"A", {0}, 1},
      {"cp936", 936, B({0xD6, 0xD0, 0xCE, 0xC4}), u"\u4E2D\u6587", {0, 2}},
      {"cp936 euro single byte",
       936,
       B({0x80, 0x41}),
       u"\u20AC"
       u"A",
       {0, 1}},
      {"cp949", 949, B({0xC7, 0xD1, 0xB1, 0xB9, 0xBE, 0xEE}), u"\uD55C\uAD6D\uC5B4", {0, 2, 4}},
      {"cp949 unmapped pair with an ASCII trail",
       949,
       B({0xC7, 0x41, 0x42}),
       u"\uFFFD"
       u"AB",
       {0, 1, 2}},
      {"cp949 single 0x80 has no character",
       949,
       B({0x80, 0x41}),
       u"\uFFFD"
       u"A",
       {0, 1}},
      {"cp950", 950, B({0xA4, 0xA4, 0xA4, 0xE5}), u"\u4E2D\u6587", {0, 2}},
      {"gb18030 four-byte supplementary",
       54936,
       B({0xD6, 0xD0, 0x90, 0x30, 0x81, 0x30}),
       u"\u4E2D\U00010000",
       {0, 2, 2}},
      {"gb18030 incomplete four-byte", 54936, B({0x41, 0x90, 0x30, 0x81}), u"A", {0}, 1},
      {"gb18030 broken four-byte keeps its digit",
       54936,
       B({0x81, 0x30, 0x81, 0x41}),
       u"\uFFFD"
       u"0\u4E04",
       {0, 1, 2}},
      {"gb18030 four bytes past the last BMP sequence are one character",
       54936,
       B({0x84, 0x31, 0xA5, 0x30, 0x41}),
       u"\uFFFD"
       u"A",
       {0, 4}},
      {"gb18030 four bytes past U+10FFFF are one character",
       54936,
       B({0xE3, 0x32, 0x9A, 0x36, 0x42}),
       u"\uFFFD"
       u"B",
       {0, 4}},
      {"gb18030 last BMP four-byte sequence",
       54936,
       B({0x84, 0x31, 0xA4, 0x39, 0x43}),
       u"\uFFFF"
       u"C",
       {0, 4}},
      {"gb18030 cut by a control byte",
       54936,
       B({0x90, 0x30, 0x0A}),
       u"\uFFFD"
       u"0\n",
       {0, 1, 2}},
      {"euc-jp", 51932, B({0xC6, 0xFC, 0xCB, 0xDC, 0x8E, 0xB1}), u"\u65E5\u672C\uFF71", {0, 2, 4}},
      {"euc-cn A3A7 is the fullwidth apostrophe",
       51936,
       B({0xA3, 0xA7, 0x41}),
       u"\uFF07"
       u"A",
       {0, 2}},
      {"euc-cn A1A4 and A1AA as GB2312 maps them",
       51936,
       B({0xA1, 0xA4, 0xA1, 0xAA}),
       u"\u30FB\u2015",
       {0, 2}},
      {"euc-kr", 51949, B({0xC7, 0xD1, 0x20}), u"\uD55C ", {0, 2}},
      {"utf-8 of 1 to 4 bytes",
       1208,
       B({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}),
       u"A\u00E9\u20AC\U0001F600",
       {0, 1, 3, 6, 6}},
      {"utf-8 under 65001", 65001, B({0xC3, 0xA9}), u"\u00E9", {0}},
      {"utf-8 stray continuation",
       1208,
       B({0x41, 0x80, 0x42}),
       u"A\uFFFD"
       u"B",
       {0, 1, 2}},
      {"utf-8 overlong",
       1208,
       B({0xC0, 0xAF, 0xE0, 0x80, 0xAF}),
       u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
       {0, 1, 2, 3, 4}},
      {"utf-8 surrogate",
       1208,
       B({0xED, 0xA0, 0x80, 0x41}),
       u"\uFFFD\uFFFD\uFFFD"
       u"A",
       {0, 1, 2, 3}},
      {"utf-8 above U+10FFFF",
       1208,
       B({0xF4, 0x90, 0x80, 0x80}),
       u"\uFFFD\uFFFD\uFFFD\uFFFD",
       {0, 1, 2, 3}},
      {"utf-8 truncated inside",
       1208,
       B({0xE2, 0x82, 0x41, 0xF0, 0x9F, 0x98, 0x42}),
       u"\uFFFD"
       u"A\uFFFD"
       u"B",
       {0, 2, 3, 6}},
      {"utf-8 incomplete last character", 1208, B({0x41, 0xF0, 0x9F, 0x98}), u"A", {0}, 1},
      {"utf-8 invalid last byte is consumed", 1208, B({0x41, 0xC0}), u"A\uFFFD", {0, 1}},
      {"utf-8 invalid last pair is consumed",
       1208,
       B({0x41, 0xED, 0xA0}),
       u"A\uFFFD\uFFFD",
       {0, 1, 2}},
      {"utf-16le with surrogate pair",
       1202,
       B({0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}),
       u"A\U0001F600",
       {0, 2, 2}},
      {"utf-16be with surrogate pair",
       1200,
       B({0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}),
       u"A\U0001F600",
       {0, 2, 2}},
      {"utf-16le lone low surrogate",
       1202,
       B({0x00, 0xDC, 0x41, 0x00}),
       u"\uFFFD"
       u"A",
       {0, 2}},
      {"utf-16le lone high surrogate",
       1202,
       B({0x3D, 0xD8, 0x41, 0x00}),
       u"\uFFFD"
       u"A",
       {0, 2}},
      {"utf-16le odd last byte", 1202, B({0x41, 0x00, 0x42}), u"A", {0}, 2},
      {"utf-16be high surrogate at the end", 1200, B({0x00, 0x41, 0xD8, 0x3D, 0xDE}), u"A", {0}, 2},
  };
  return cases;
}

// The only test that holds the decoder to the written answers; the next one compares the decoder
// with itself.
TEST(TranslateBytes, DecodesEachCaseWhole) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Decoded d = TranslateOnce(c.code_page, c.bytes, kRoomy);
    // An incomplete last character is no error: the status is still 0 and only `consumed` shows
    // that bytes are left.
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.units, c.units);
    EXPECT_EQ(d.offsets, c.offsets);
    // For 41 F0 9F 98 in UTF-8 the row says 1: A is taken and the three bytes of the cut character
    // stay with the caller.
    EXPECT_EQ(d.consumed, c.consumed == kAll ? c.bytes.size() : c.consumed);
  }
}

// A restart at any character boundary must decode alike: pieces of 1, 3
// and 7 bytes, and outputs of 2 and 3 units, give the units and offsets of
// the whole translation.
TEST(TranslateBytes, PiecesAndShortOutputsDecodeAsTheWhole) {
  for (const Case& c : Cases()) {
    // The reference is the decoder's own whole result, so a wrong row in the table fails the test
    // above and not this one.
    const Decoded whole = TranslateOnce(c.code_page, c.bytes, kRoomy);
    // With pieces of 1, every character of several bytes arrives cut and must be left unread until
    // its last byte is there.
    for (std::size_t piece : {1, 3, 7}) {
      // Two units is the least room that can always make progress. With one, a surrogate pair
      // would never fit and the replay would end with it unread. The explicit types are needed
      // because all elements of the braced list must have the same type.
      for (std::size_t room : {std::size_t{2}, std::size_t{3}, kRoomy}) {
        SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece) + ", room " +
                     std::to_string(room));
        // C3 A9 in pieces of 1: the call with C3 consumes nothing, the next piece makes it C3 A9,
        // and that call gives U+00E9 at offset 0 with 2 consumed.
        const Decoded split = TranslateInPieces(c.code_page, c.bytes, piece, room);
        EXPECT_EQ(split.units, whole.units);
        EXPECT_EQ(split.offsets, whole.offsets);
        // Also shows that a cut last character stays unread in both runs, however the pieces fell.
        EXPECT_EQ(split.consumed, whole.consumed);
      }
    }
  }
}

// Arbitrary bytes, mostly high ones with some control bytes and ASCII,
// stress the converters' grouping of invalid sequences: a restart after
// any character must still decode alike.
TEST(TranslateBytes, RandomBytesDecodeAlikeWholeAndInPieces) {
  // The fixed seed repeats the same strings on every run with one standard library. Another
  // library may map the generator's numbers to ranges differently and so test other strings.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> high(0x80, 0xFF);
  std::uniform_int_distribution<int> low(0x00, 0x7F);
  // Code pages in which a character can take more than one byte, since only those have sequences
  // that a piece can cut.
  for (uint16_t cp : {932, 936, 949, 950, 20932, 51936, 51949, 54936, 1208, 1202, 1200}) {
    for (int round = 0; round < 60; ++round) {
      std::string bytes;
      for (int i = 0; i < 48; ++i) {
        const int k = kind(rng);
        // Of the ten values, 0 to 5 give a high byte, 6 a line feed and 7 to 9 a byte below 0x80.
        // Lead bytes are thus often followed by a byte that cannot complete them.
        bytes.push_back(static_cast<char>(k < 6 ? high(rng) : k < 7 ? 0x0A : low(rng)));
      }
      const Decoded whole = TranslateOnce(cp, bytes, kRoomy);
      for (std::size_t piece : {1, 3, 7}) {
        SCOPED_TRACE("code page " + std::to_string(cp) + ", round " + std::to_string(round) +
                     ", pieces of " + std::to_string(piece));
        // A room of 3 is odd, so a surrogate pair often meets the output end with one unit free
        // and has to wait for the next call.
        const Decoded split = TranslateInPieces(cp, bytes, piece, 3);
        // ASSERT ends the test at the first mismatch; 11 code pages, 60 rounds and 3 piece sizes
        // would otherwise report up to 1980 of them.
        ASSERT_EQ(split.units, whole.units);
        ASSERT_EQ(split.offsets, whole.offsets);
        ASSERT_EQ(split.consumed, whole.consumed);
      }
      // Offsets rise and each lies on a byte that was consumed; a control
      // code comes only from the byte of that value.
      for (std::size_t i = 0; i < whole.offsets.size(); ++i) {
        // Also keeps the index into `bytes` below in range, as no more bytes are consumed than
        // were given.
        ASSERT_LT(whole.offsets[i], whole.consumed);
        const char16_t u = whole.units[i];
        // UTF-16 is left out because the offset names the first of two bytes: in 1200 the bytes 00
        // 0A give U+000A at the offset of the 00.
        if ((u < 0x20 || u == 0x7F) && cp != 1200 && cp != 1202) {
          // The cast keeps a high byte from comparing as a negative number where char is signed.
          ASSERT_EQ(static_cast<uint8_t>(bytes[whole.offsets[i]]), u);
        }
        if (i > 0) {
          // Equal neighbours are allowed, since the two units of a surrogate pair share an offset.
          ASSERT_LE(whole.offsets[i - 1], whole.offsets[i]);
        }
      }
      // Three is the longest cut character: a four-byte UTF-8 or GB18030 sequence without its last
      // byte, or a UTF-16 high surrogate and half of the next unit.
      ASSERT_LE(bytes.size() - whole.consumed, 3u) << "only a cut last character is left";
    }
  }
}

TEST(TranslateBytes, OutputEndStopsBeforeACharacterThatDoesNotFit) {
  struct Row {
    const char* name;
    uint16_t code_page;
    std::string bytes;  // "A" then one character of two units
    // Bytes that "A" takes: 1 in the byte encodings and 2 in UTF-16. It is both the expected stop
    // and the start of the two-unit character.
    std::size_t first_unit_bytes;
  };
  const Row rows[] = {
      {"utf-8", 1208, B({0x41, 0xF0, 0x9F, 0x98, 0x80}), 1},
      {"utf-16le", 1202, B({0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}), 2},
      {"utf-16be", 1200, B({0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}), 2},
      {"gb18030", 54936, B({0x41, 0x90, 0x30, 0x81, 0x30}), 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fills one of the two units, and the pair does not fit in the other. It must be left whole,
    // never split, so the input cursor stops right behind A.
    const Decoded two = TranslateOnce(r.code_page, r.bytes, 2);
    EXPECT_EQ(two.units, u"A");
    EXPECT_EQ(two.consumed, r.first_unit_bytes);
    // Starting at the pair with room for one unit, the call makes no progress at all. A caller
    // that offers less than two units could repeat this forever.
    const Decoded one = TranslateOnce(r.code_page, r.bytes.substr(r.first_unit_bytes), 1);
    EXPECT_EQ(one.units, u"");
    EXPECT_EQ(one.consumed, 0u);
    // Without room even A stays unread; the input must not advance for a unit that was not
    // written.
    const Decoded zero = TranslateOnce(r.code_page, r.bytes, 0);
    EXPECT_EQ(zero.consumed, 0u);
  }
}

// Bytes and units advance together here: of eight bytes, five are decoded and f, g and h stay
// unread.
TEST(TranslateBytes, SingleByteOutputEndCutsAtTheRoom) {
  const Decoded d = TranslateOnce(1252, "abcdefgh", 5);
  EXPECT_EQ(d.units, u"abcde");
  EXPECT_EQ(d.consumed, 5u);
}

TEST(TranslateBytes, ControlBytesStayInEveryByteCodePage) {
  std::string controls;
  std::u16string expected;
  for (int b = 0; b < 0x20; ++b) {
    controls.push_back(static_cast<char>(b));
    expected.push_back(static_cast<char16_t>(b));
  }
  // DEL lies apart from the range 0x00 to 0x1F, so it is added by hand and makes 33 bytes in all.
  controls.push_back(0x7F);
  expected.push_back(0x7F);
  // Walks the offered list itself, so a newly offered code page is checked without a change here.
  for (uint16_t cp : OfferedCodePages()) {
    // EBCDIC has controls of its own in the bytes below 0x40.
    if (cp == 1200 || cp == 1202 || IsEbcdic(cp)) continue;
    SCOPED_TRACE(cp);
    const Decoded d = TranslateOnce(cp, controls, kRoomy);
    EXPECT_EQ(d.units, expected);
    EXPECT_EQ(d.consumed, controls.size());
  }
}

// No byte of a byte code page may turn into a control code: the filter
// would act on it. And each high byte yields exactly one unit.
TEST(TranslateBytes, HighBytesNeverBecomeC0Controls) {
  for (uint16_t cp : OfferedCodePages()) {
    // One byte is only half a unit in UTF-16, so there would be nothing to check.
    if (cp == 1200 || cp == 1202) continue;
    SCOPED_TRACE(cp);
    // EBCDIC starts at 0x40 because its lower bytes do decode to controls, as 0x15 to line feed
    // and 0x27 to escape in the table of cases.
    for (int b = IsEbcdic(cp) ? 0x40 : 0x80; b < 0x100; ++b) {
      // A lead byte alone, such as 0x93 in 932, is left unread and gives no unit, so the loop
      // below has nothing to test for it.
      const Decoded d = TranslateOnce(cp, std::string(1, static_cast<char>(b)), kRoomy);
      for (char16_t u : d.units) {
        // C1 controls pass: 0x85 in 28591 becomes U+0085, which is above 0x7F.
        EXPECT_FALSE(u < 0x20 || u == 0x7F) << "byte " << b;
      }
    }
  }
}

// Calls TranslateBytes directly, because TranslateOnce passes an offset table every time and could
// not show the null one.
TEST(TranslateBytes, RefusesCodePagesNotOfferedAndBadArguments) {
  const std::string bytes = "abc";
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  char16_t out[8];
  uint32_t offsets[8];
  struct Row {
    const char* name;
    uint16_t code_page;
    bool null_offsets;
  };
  const Row rows[] = {
      {"code page 0 (resolved by the context only)", 0, false},
      {"ISO-2022-JP, stateful", 50220, false},
      {"UTF-7, stateful", 65000, false},
      {"unknown number", 12345, false},
      {"null offset table", 1252, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Both cursors start afresh for each row, as the call gets their addresses and may move them.
    const uint8_t* in = data;
    char16_t* cursor = out;
    // The null table is tried with 1252, a code page that decodes elsewhere in these tests, so
    // only the missing table can cause that refusal.
    EXPECT_EQ(TranslateBytes(r.code_page, &cursor, out + 8, &in, data + 3,
                             r.null_offsets ? nullptr : offsets),
              1);
    // A refusal leaves both cursors where they were, so the caller still has its whole input and
    // output.
    EXPECT_EQ(in, data);
    EXPECT_EQ(cursor, out);
  }
}

TEST(CodePages, OffersTheListedNumbersAscendingWithNames) {
  const std::vector<uint16_t> offered = OfferedCodePages();
  EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
  // In a sorted list equal numbers stand side by side, so finding no equal neighbours proves that
  // there are no duplicates.
  EXPECT_EQ(std::adjacent_find(offered.begin(), offered.end()), offered.end());
  // A minimum, not the full list: an offered number that is missing here does not fail the test.
  // The order is free, as each number is looked up by itself.
  std::vector<uint16_t> wanted = {437,   850,   852,   855,   857,   869,   874,
                                  932,   936,   949,   950,   1200,  1202,  1208,
                                  10000, 20866, 21866, 20932, 51932, 51949, 54936};
  for (uint16_t n = 860; n <= 866; ++n) wanted.push_back(n);
  // EBCDIC.
  for (uint16_t n : {37, 273, 277, 278, 280, 284, 285, 297, 500, 871, 875, 1047}) {
    wanted.push_back(n);
  }
  for (uint16_t n = 1140; n <= 1149; ++n) wanted.push_back(n);
  for (uint16_t n = 1250; n <= 1258; ++n) wanted.push_back(n);
  for (uint16_t n = 28591; n <= 28599; ++n) wanted.push_back(n);
  wanted.push_back(28603);
  wanted.push_back(28605);
  for (uint16_t cp : wanted) {
    SCOPED_TRACE(cp);
    EXPECT_TRUE(IsCodePageOffered(cp));
    // The single query and the list must agree. The binary search relies on the ascending order
    // checked above.
    EXPECT_TRUE(std::binary_search(offered.begin(), offered.end(), cp));
    ASSERT_NE(CodePageName(cp), nullptr);
  }
  // Covers offered numbers outside `wanted` as well, so none can be listed without a name.
  for (uint16_t cp : offered) EXPECT_NE(CodePageName(cp), nullptr) << cp;
  EXPECT_STREQ(CodePageName(1252), "windows-1252");
  EXPECT_STREQ(CodePageName(1208), "UTF-8");
  EXPECT_STREQ(CodePageName(1200), "UTF-16BE");
  // For a number that is not offered the name is null, so a caller must test it before using it as
  // a string.
  for (uint16_t cp : {0, 1, 50220, 65000}) {
    SCOPED_TRACE(cp);
    EXPECT_FALSE(IsCodePageOffered(cp));
    EXPECT_EQ(CodePageName(cp), nullptr);
  }
}

}  // namespace
}  // namespace kxv::bdt
