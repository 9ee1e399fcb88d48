// The reader: blocks, translation, the units handed out one by one and
// the byte position FPos that goes with each of them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "bdt/include/kxv/translator.h"
#include "host/kxvbdt.h"
#include "tests/support/filter_fixture.h"
#include "wser/wser_host.h"

namespace kxv::test {
namespace {

using namespace std::string_literals;

constexpr uint32_t kBlock = AscFlt::kBlockBytes;

class ReaderTest : public FilterFixture {
 protected:
  // The seek and read calls of the file, as "S<pos>" and "R<asked>=<got>".
  std::vector<std::string> FileLog() const {
    std::vector<std::string> out;
    for (const auto& c : file->calls()) {
      out.push_back(c.kind == 'S' ? "S" + std::to_string(c.value)
                                  : "R" + std::to_string(c.value) + "=" + std::to_string(c.answer));
    }
    return out;
  }
};

TEST_F(ReaderTest, ThreeSingleByteBlocks) {
  std::string text;
  for (uint32_t i = 0; i < 2 * kBlock + 100; ++i) text.push_back(static_cast<char>('a' + i % 26));
  Make(text);
  flt().SetCodePage(1252);
  ASSERT_EQ(flt().OpenFile(0), 1);
  EXPECT_EQ(FileLog(), (std::vector<std::string>{"S0", "R3=3", "S0", "R16384=16384"}));
  file->clear_calls();
  for (uint32_t p = 0; p < text.size(); ++p) {
    ASSERT_EQ(flt().GetNextChar(1), 0) << "at byte " << p;
    ASSERT_EQ(flt().current, static_cast<char16_t>(text[p])) << "at byte " << p;
    ASSERT_EQ(flt().state.position, p + 1) << "after the unit at byte " << p;
    if (p + 1 == kBlock) ClearTrace();
    if (p == kBlock) {
      EXPECT_EQ(trace, (std::vector<std::string>{
                           "\n ASCII ReadFromFilePos = 16384, usLastBytesRead = 16384 ",
                           "\n ASCII ulLastReadPos = 16384 ", " read = 16384 bytes \n"}));
    }
  }
  EXPECT_EQ(flt().state.position, text.size());
  EXPECT_EQ(FileLog(),
            (std::vector<std::string>{"S16384", "R16384=16384", "S32768", "R16384=100"}));
  // At the end: read again at FPos, nothing comes, answer 1, FPos stays.
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again);
    file->clear_calls();
    ClearTrace();
    EXPECT_EQ(flt().GetNextChar(1), 1);
    EXPECT_EQ(flt().current, 0);
    EXPECT_EQ(flt().units_left, 0);
    EXPECT_EQ(flt().state.position, text.size());
    EXPECT_EQ(FileLog(), (std::vector<std::string>{"S32868", "R16384=0"}));
    EXPECT_EQ(trace,
              (std::vector<std::string>{"\n ASCII ReadFromFilePos = 32868, usLastBytesRead = " +
                                            std::string(again == 0 ? "100 " : "0 "),
                                        "\n ASCII ulLastReadPos = 32868 ", " read = 0 bytes \n"}));
  }
}

TEST_F(ReaderTest, Utf16FirstUnitComesAfterTheMark) {
  Open(
      "\xFF\xFE"
      "A\0B\0"s);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().current, u'A');
  EXPECT_EQ(flt().state.position, 4u);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().current, u'B');
  EXPECT_EQ(flt().state.position, 6u);
}

TEST_F(ReaderTest, CountZeroChangesNothing) {
  Open("ab");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "units in hand" : "at the end");
    const uint32_t fpos = flt().state.position;
    const char16_t ch = flt().current;
    const uint16_t left = flt().units_left;
    file->clear_calls();
    EXPECT_EQ(flt().GetNextChar(0), 0);
    EXPECT_EQ(flt().state.position, fpos);
    EXPECT_EQ(flt().current, ch);
    EXPECT_EQ(flt().units_left, left);
    EXPECT_TRUE(file->calls().empty());
    ReadUnits();
  }
}

TEST_F(ReaderTest, LargerCountPassesOverUnits) {
  Open("abcdef");
  ASSERT_EQ(flt().GetNextChar(1), 0);
  ASSERT_EQ(flt().GetNextChar(3), 0);
  EXPECT_EQ(flt().current, u'b') << "the first of the three";
  EXPECT_EQ(flt().current_at, flt().decoded + 1);
  EXPECT_EQ(flt().state.position, 4u);
  EXPECT_EQ(flt().units_left, 2);
  ASSERT_EQ(flt().GetNextChar(2), 0);
  EXPECT_EQ(flt().current, u'e');
  EXPECT_EQ(flt().state.position, 6u);
  // Fewer units than asked for are left at the end: they are dropped.
  Open("ab");
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().GetNextChar(2), 1);
  EXPECT_EQ(flt().current, 0);
  EXPECT_EQ(flt().units_left, 0);
}

TEST_F(ReaderTest, TheFourStates) {
  const std::string text(100, 'x');
  Open(text + "");
  file->clear_calls();

  // Units in hand: nothing is read.
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_TRUE(file->calls().empty());

  // Empty, after a restart: a fresh block is read at the new position.
  file->bytes()[40] = 'y';
  flt().RestartAt(40);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().current, u'y');
  EXPECT_EQ(flt().state.position, 41u);
  EXPECT_EQ(flt().last_read_pos, 40u);
  EXPECT_EQ(FileLog(), (std::vector<std::string>{"S40", "R16384=60"}));

  // Pending: the rest of the block that a translation left is translated
  // without reading; its units count from the rest's first byte.
  Open(text);
  file->bytes()[60] = 'z';
  file->clear_calls();
  AscFlt& f = flt();
  f.raw_next = f.raw + 60;
  f.raw[60] = 'z';
  f.bytes_translated = 60;
  f.units_left = 0;
  ClearTrace();
  ASSERT_EQ(f.GetNextChar(1), 0);
  EXPECT_EQ(f.current, u'z');
  EXPECT_EQ(f.last_read_pos, 60u);
  EXPECT_EQ(f.state.position, 61u);
  EXPECT_EQ(f.decoded_count, 40);
  EXPECT_TRUE(file->calls().empty());
  EXPECT_TRUE(trace.empty());

  // End of file: a read at FPos gets nothing, three lines, answer 1.
  ReadUnits();
  file->clear_calls();
  ClearTrace();
  EXPECT_EQ(f.GetNextChar(1), 1);
  EXPECT_EQ(FileLog(), (std::vector<std::string>{"S100", "R16384=0"}));
  EXPECT_EQ(trace.size(), 3u);
}

TEST_F(ReaderTest, CharacterCutByTheBlockEndIsReadWhole) {
  // After the mark, 16382 letters; the euro sign's three bytes straddle
  // the end of the first block, which ends after byte 16386.
  const std::string text = "\xEF\xBB\xBF" + std::string(16382, 'a') +
                           "\xE2\x82\xAC"
                           "z";
  Open(text);
  file->clear_calls();
  const std::u16string units = ReadUnits();
  ASSERT_EQ(units.size(), 16384u);
  EXPECT_EQ(units[16381], u'a');
  EXPECT_EQ(units[16382], u'\u20AC');
  EXPECT_EQ(units[16383], u'z');
  EXPECT_EQ(FileLog(), (std::vector<std::string>{"S16385", "R16384=4", "S16389", "R16384=0"}));
  EXPECT_EQ(flt().state.position, text.size());
}

TEST_F(ReaderTest, ShortReadInsideACharacterIsNotTheEnd) {
  // The host gives 1000 bytes of the first block: the euro sign at bytes
  // 999 to 1001 is cut, and the file goes on behind it.
  std::string text = "\xEF\xBB\xBF";
  for (int i = 0; i < 2000; ++i) text += "\xE2\x82\xAC";
  Make(text);
  file->set_read_override([](uint32_t pos, uint32_t asked, uint32_t honest) {
    return pos == 3 && asked == kBlock ? std::min<uint32_t>(honest, 1000) : honest;
  });
  ASSERT_EQ(flt().OpenFile(0), 1);
  const std::u16string units = ReadUnits();
  EXPECT_EQ(units.size(), 2000u);
  EXPECT_TRUE(units == std::u16string(2000, u'\u20AC'));
  EXPECT_EQ(flt().state.position, text.size());
}

// Bytes at the very end of the file that begin a character no byte
// completes: one U+FFFD standing on their first byte, after which FPos is
// the length of the file, and every later fetch is the end.
TEST_F(ReaderTest, IncompleteCharacterAtTheEndOfTheFileIsOneReplacement) {
  struct Row {
    const char* name;
    uint16_t code_page;  // 0: the mark sets it
    std::string bytes;
    std::u16string units;
    std::vector<uint32_t> fpos;  // after each unit
  };
  const Row rows[] = {
      {"UTF-8, two of three bytes",
       0,
       "\xEF\xBB\xBF"
       "ab\xE2\x82",
       u"ab\uFFFD",
       {4, 5, 7}},
      {"UTF-8, three of four bytes",
       0,
       "\xEF\xBB\xBF"
       "ab\xF0\x9F\x98",
       u"ab\uFFFD",
       {4, 5, 8}},
      {"UTF-16LE, an odd last byte",
       0,
       "\xFF\xFE"
       "A\0B"s,
       u"A\uFFFD",
       {4, 5}},
      {"UTF-16BE, a high surrogate alone", 0, "\xFE\xFF\0A\xD8\x3D"s, u"A\uFFFD", {4, 6}},
      {"932", 932, "AB\x81", u"AB\uFFFD", {1, 2, 3}},
      {"936", 936, "AB\x81", u"AB\uFFFD", {1, 2, 3}},
      {"949", 949, "AB\x81", u"AB\uFFFD", {1, 2, 3}},
      {"950", 950, "AB\x81", u"AB\uFFFD", {1, 2, 3}},
      {"54936, a lead byte", 54936, "AB\x81", u"AB\uFFFD", {1, 2, 3}},
      {"54936, three of four bytes", 54936, "AB\x81\x30\x81", u"AB\uFFFD", {1, 2, 5}},
      {"51932", 51932, "AB\xA4", u"AB\uFFFD", {1, 2, 3}},
      {"51932, two of three bytes", 51932, "AB\x8F\xA1", u"AB\uFFFD", {1, 2, 4}},
      {"20932", 20932, "AB\xA4", u"AB\uFFFD", {1, 2, 3}},
      {"51936", 51936, "AB\xA4", u"AB\uFFFD", {1, 2, 3}},
      {"51949", 51949, "AB\xA4", u"AB\uFFFD", {1, 2, 3}},
      {"nothing but a lead byte", 932, "\x81", u"\uFFFD", {1}},
      {"a lead byte ending a full block",
       932,
       std::string(kBlock - 1, 'x') + "\x81",
       std::u16string(kBlock - 1, u'x') + u"\uFFFD",
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Make(r.bytes);
    if (r.code_page != 0) flt().SetCodePage(r.code_page);
    ASSERT_EQ(flt().OpenFile(0), 1);
    std::u16string units;
    std::vector<uint32_t> fpos;
    std::vector<uint16_t> left;  // the units in hand behind each one
    while (flt().GetNextChar(1) == 0) {
      units.push_back(flt().current);
      fpos.push_back(flt().state.position);
      left.push_back(flt().units_left);
    }
    EXPECT_TRUE(units == r.units) << units.size() << " units";
    // In a block the file ends in, the replacement stands behind the units
    // before it, so that a text that ends in it can be compared in place.
    if (r.bytes.size() < kBlock && left.size() > 1) {
      EXPECT_EQ(left[left.size() - 2], 1u);
    }
    if (!r.fpos.empty()) {
      EXPECT_EQ(fpos, r.fpos);
    }
    const auto size = static_cast<uint32_t>(r.bytes.size());
    EXPECT_EQ(flt().state.position, size);
    for (int again = 0; again < 2; ++again) {
      file->clear_calls();
      EXPECT_EQ(flt().GetNextChar(1), 1);
      EXPECT_EQ(flt().current, 0);
      EXPECT_EQ(flt().state.position, size);
      EXPECT_EQ(FileLog(), (std::vector<std::string>{"S" + std::to_string(size), "R16384=0"}));
    }
  }
}

// A host whose reads stop inside a character, also when asked again at
// that character, while the file goes on: the character is read whole.
TEST_F(ReaderTest, ShortReadsOfACutCharacterAreNotTheEnd) {
  const std::string text =
      "\xEF\xBB\xBF"
      "ab\xE2\x82\xAC"
      "cd";
  Make(text);
  file->set_read_override([](uint32_t pos, uint32_t asked, uint32_t honest) {
    if (asked < 3) return honest;
    if (pos == 3) return 3u;  // "ab" and the euro sign's first byte
    if (pos == 5) return 1u;  // the euro sign's first byte alone
    return honest;
  });
  ASSERT_EQ(flt().OpenFile(0), 1);
  std::u16string units;
  std::vector<uint32_t> fpos;
  while (flt().GetNextChar(1) == 0) {
    units.push_back(flt().current);
    fpos.push_back(flt().state.position);
  }
  EXPECT_TRUE(units == u"ab\u20ACcd");
  EXPECT_EQ(fpos, (std::vector<uint32_t>{4, 5, 8, 9, 10}));
}

TEST_F(ReaderTest, ReadAnsweringMoreThanAskedIsTheEnd) {
  const std::string text(20000, 'k');
  Make(text);
  file->set_read_override([](uint32_t pos, uint32_t asked, uint32_t honest) {
    return pos == kBlock ? asked + 1 : honest;
  });
  ASSERT_EQ(flt().OpenFile(0), 1);
  EXPECT_EQ(ReadUnits().size(), kBlock);
  EXPECT_EQ(flt().state.position, kBlock);
  EXPECT_EQ(flt().last_bytes_read, 0);
  EXPECT_EQ(flt().GetNextChar(1), 1);

  Make(text);
  file->set_read_override([](uint32_t, uint32_t asked, uint32_t honest) {
    return asked == kBlock ? 0xFFFFFFFFu : honest;
  });
  ASSERT_EQ(flt().OpenFile(0), 1);
  EXPECT_EQ(flt().units_left, 0);
  EXPECT_EQ(flt().GetNextChar(1), 1);
  EXPECT_EQ(flt().state.position, 0u);
}

TEST_F(ReaderTest, TranslationThatConsumesNothingCannotSpin) {
  uint16_t unoffered = 1;
  while (bdt::IsCodePageOffered(unoffered)) ++unoffered;
  Make(std::string(3 * kBlock, 'q'));
  flt().SetCodePage(unoffered);
  ASSERT_EQ(flt().OpenFile(0), 1);
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    file->clear_calls();
    EXPECT_EQ(flt().GetNextChar(1), 1);
    EXPECT_EQ(flt().state.position, 0u);
    EXPECT_LE(file->calls().size(), 2u) << "one block read at most per call";
  }
}

// ---- every offered encoding family, against a decode of the whole file

struct Decoded {
  std::u16string units;
  std::vector<uint32_t> start;  // file position of each unit's character
  std::vector<uint32_t> fpos;   // FPos after each unit
};

Decoded DecodeWhole(uint16_t code_page, const std::string& bytes, uint32_t from) {
  HBdt h = bdt::CreateContext(nullptr);
  std::vector<char16_t> out(bytes.size() + 1);
  std::vector<uint32_t> offsets(bytes.size() + 1);
  const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* in = begin + from;
  char16_t* cursor = out.data();
  BDT_PTX_TranslateBytes(h, code_page, &cursor, out.data() + out.size(), &in, begin + bytes.size(),
                         offsets.data(), 0);
  bdt::DestroyContext(h);
  Decoded d;
  const std::size_t n = static_cast<std::size_t>(cursor - out.data());
  const auto consumed = static_cast<uint32_t>(in - (begin + from));
  d.units.assign(out.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    d.start.push_back(from + offsets[i]);
    d.fpos.push_back(from + (i + 1 < n ? offsets[i + 1] : consumed));
  }
  return d;
}

struct EncodingCase {
  std::string name;
  uint16_t code_page;  // the code page of the text
  bool bom;            // announced by a mark, else set by the host
  std::string bytes;
};

std::string Repeat(const std::string& prefix, const std::string& cycle, std::size_t at_least) {
  std::string out = prefix;
  while (out.size() < at_least) out += cycle;
  return out;
}

std::vector<EncodingCase> EncodingCases() {
  std::vector<EncodingCase> cases;
  const std::size_t size = 3 * kBlock + 777;
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  cases.push_back({"windows-1252, every byte", 1252, false, Repeat("", all_bytes, size)});
  // UTF-8: one, two, three and four bytes; a cycle of 10 bytes, shifted
  // so that every block end falls at each place inside a character.
  for (int shift = 0; shift < 10; ++shift) {
    cases.push_back({"UTF-8, shift " + std::to_string(shift), 1208, true,
                     Repeat("\xEF\xBB\xBF" + std::string(shift, '.'),
                            "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x", size)});
  }
  // UTF-16: A, a surrogate pair, e acute; shifted by whole units.
  for (int shift = 0; shift < 4; ++shift) {
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (int i = 0; i < shift; ++i) {
      le += ".\0"s;
      be += "\0."s;
    }
    cases.push_back({"UTF-16LE, shift " + std::to_string(shift), 1202, true,
                     Repeat(le, "A\0\x3D\xD8\x00\xDE\xE9\0"s, size)});
    cases.push_back({"UTF-16BE, shift " + std::to_string(shift), 1200, true,
                     Repeat(be, "\0A\xD8\x3D\xDE\x00\0\xE9"s, size)});
  }
  // cp932: a letter and two double-byte characters, cycle of 5 bytes.
  for (int shift = 0; shift < 5; ++shift) {
    cases.push_back({"cp932, shift " + std::to_string(shift), 932, false,
                     Repeat(std::string(shift, '.'), "a\x82\xA0\x8A\xBF", size)});
  }
  return cases;
}

struct Fetched {
  std::u16string units;
  std::vector<uint32_t> fpos;
};

Fetched FetchToEnd(AscFlt& f) {
  Fetched out;
  while (f.GetNextChar(1) == 0) {
    out.units.push_back(f.current);
    out.fpos.push_back(f.state.position);
  }
  return out;
}

TEST_F(ReaderTest, EveryEncodingReadsAsTheWholeFileDecodes) {
  for (const EncodingCase& c : EncodingCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(bdt::IsCodePageOffered(c.code_page));
    const uint32_t from = c.bom ? (c.code_page == 1208 ? 3 : 2) : 0;
    const Decoded whole = DecodeWhole(c.code_page, c.bytes, from);
    ASSERT_GT(whole.units.size(), 3 * kBlock / 4);
    Make(c.bytes);
    if (!c.bom) flt().SetCodePage(c.code_page);
    ASSERT_EQ(flt().OpenFile(0), 1);
    ASSERT_EQ(flt().state.code_page, c.code_page);
    const Fetched read = FetchToEnd(flt());
    ASSERT_EQ(read.units.size(), whole.units.size());
    EXPECT_TRUE(read.units == whole.units);
    EXPECT_EQ(read.fpos, whole.fpos);
  }
}

TEST_F(ReaderTest, RestartAtAStoredPositionDeliversItsCharacter) {
  for (const EncodingCase& c : EncodingCases()) {
    SCOPED_TRACE(c.name);
    const uint32_t from = c.bom ? (c.code_page == 1208 ? 3 : 2) : 0;
    const Decoded whole = DecodeWhole(c.code_page, c.bytes, from);
    Make(c.bytes);
    if (!c.bom) flt().SetCodePage(c.code_page);
    ASSERT_EQ(flt().OpenFile(0), 1);
    // Every FPos within a few bytes of a block end of the first reading,
    // and a spread of others.
    std::vector<std::size_t> picks;
    for (std::size_t i = 0; i < whole.units.size(); ++i) {
      const uint32_t p = whole.fpos[i] - from;
      const uint32_t to_end = kBlock - p % kBlock;
      if (to_end <= 5 || p % kBlock <= 5 || i % 4099 == 0) picks.push_back(i);
    }
    ASSERT_GE(picks.size(), 12u);
    for (std::size_t i : picks) {
      const uint32_t pos = whole.fpos[i];
      if (i + 1 == whole.units.size()) continue;
      // The unit whose character begins there: the first one with that start.
      const std::size_t at = static_cast<std::size_t>(
          std::find(whole.start.begin(), whole.start.end(), pos) - whole.start.begin());
      ASSERT_LT(at, whole.units.size()) << "FPos " << pos << " starts no character";
      flt().RestartAt(pos);
      ASSERT_EQ(flt().GetNextChar(1), 0) << "at " << pos;
      EXPECT_EQ(flt().current, whole.units[at]) << "at " << pos;
      EXPECT_EQ(flt().state.position, whole.fpos[at]) << "at " << pos;
    }
    // A restart just before the first block end reads on to the end as
    // the whole decode does.
    const std::size_t near_end = picks[picks.size() / 2];
    const uint32_t pos = whole.fpos[near_end];
    flt().RestartAt(pos);
    const Fetched rest = FetchToEnd(flt());
    const std::size_t at = static_cast<std::size_t>(
        std::find(whole.start.begin(), whole.start.end(), pos) - whole.start.begin());
    EXPECT_TRUE(rest.units == whole.units.substr(at));
    EXPECT_EQ(rest.fpos, std::vector<uint32_t>(whole.fpos.begin() + static_cast<std::ptrdiff_t>(at),
                                               whole.fpos.end()));
  }
}

// ---- real documents, against their decoded twins

std::u16string FromUtf8(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += static_cast<std::size_t>(len);
  }
  return out;
}

bool Slurp(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  std::size_t n;
  out.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

TEST_F(ReaderTest, RealDocumentsReadAsTheirDecodedTwins) {
  struct Doc {
    const char* file;
    uint16_t code_page;  // set by the host; 0 when the file has a mark
    const char* twin;    // under decoded_py/, or the file itself when null
  };
  const Doc docs[] = {
      {"chardet__SHIFT_JIS__ude_1.txt", 932, "chardet__SHIFT_JIS__ude_1.txt.utf8.txt"},
      {"chardet__MacRoman_ioreg_output.txt", 10000, "chardet__MacRoman_ioreg_output.txt.utf8.txt"},
      {"fdnls__BLOCEK2.CZ", 852, "fdnls__BLOCEK2.CZ.utf8.txt"},
      {"fdnls__BLOCEK2.RU", 866, "fdnls__BLOCEK2.RU.utf8.txt"},
      {"fdnls__doslfn.de", 858, "fdnls__doslfn.de.utf8.txt"},
      {"fdnls__doslfn.tr", 857, "fdnls__doslfn.tr.utf8.txt"},
      {"msdos__FASTOPEN.TXT", 437, "msdos__FASTOPEN.TXT.utf8.txt"},
      {"fdnls__BLOCEK2.RU.UTF-8", 1208, nullptr},
      {"fdnls__doslfn.tr.UTF-8", 1208, nullptr},
      {"chardet__utf-8-sig__ude_4.txt", 0, "chardet__utf-8-sig__ude_4.txt.utf8.txt"},
      {"chardet__UTF-16_bom-utf-16-le.srt", 0, "chardet__UTF-16_bom-utf-16-le.srt.utf8.txt"},
      {"chardet__UTF-16_bom-utf-16-be.srt", 0, "chardet__UTF-16_bom-utf-16-be.srt.utf8.txt"},
  };
  const std::string dir = std::string(KXV_REALDATA_DIR) + "/codepages/";
  std::string probe;
  if (!Slurp(dir + docs[0].file, probe)) {
    GTEST_SKIP() << "the real documents are not at " << dir;
  }
  for (const Doc& d : docs) {
    SCOPED_TRACE(d.file);
    std::string bytes, twin;
    ASSERT_TRUE(Slurp(dir + d.file, bytes));
    ASSERT_TRUE(Slurp(d.twin ? dir + "decoded_py/" + d.twin : dir + d.file, twin));
    if (d.code_page != 0) {
      ASSERT_TRUE(bdt::IsCodePageOffered(d.code_page)) << d.code_page;
    }
    Make(bytes);
    if (d.code_page != 0) flt().SetCodePage(d.code_page);
    ASSERT_EQ(flt().OpenFile(0), 1);
    const std::u16string units = ReadUnits();
    const std::u16string expected = FromUtf8(twin);
    ASSERT_EQ(units.size(), expected.size());
    EXPECT_TRUE(units == expected);
    EXPECT_EQ(flt().state.position, bytes.size());
  }
}

// ---- no allocation after OpenFile

std::string g_bytes;
uint32_t g_pos = 0;

uint32_t PlainRead(uint16_t, uint32_t count, void* buffer) {
  const uint32_t size = static_cast<uint32_t>(g_bytes.size());
  const uint32_t n = g_pos >= size ? 0 : std::min(count, size - g_pos);
  std::memcpy(buffer, g_bytes.data() + g_pos, n);
  g_pos += n;
  return n;
}

int32_t PlainSeek(uint16_t, uint32_t position, int32_t) {
  g_pos = position;
  return 0;
}

TEST(ReaderMemory, ReadingTakesNoMemory) {
  g_bytes = Repeat("\xEF\xBB\xBF", "text \xC3\xA9\xE2\x82\xAC\n", 5 * kBlock);
  FltIo io{};
  io.Read = &PlainRead;
  io.Seek = &PlainSeek;
  HBdt bdt = bdt::CreateContext(nullptr);
  HSess sess = wser::CreateSession();
  wser::TraceOff();
  {
    AscFlt f(1, bdt, sess, &io);
    ASSERT_EQ(f.OpenFile(0), 1);
    const std::size_t before = mallinfo2().uordblks;
    std::size_t units = 0;
    while (f.GetNextChar(1) == 0) ++units;
    f.RestartAt(3);
    while (f.GetNextChar(1) == 0) ++units;
    EXPECT_EQ(mallinfo2().uordblks, before);
    EXPECT_GT(units, 2 * 5 * kBlock / 12);
  }
  wser::DestroySession(sess);
  bdt::DestroyContext(bdt);
}

}  // namespace
}  // namespace kxv::test

namespace kxv::test {
namespace {

// Bytes taken as they stand: from the block in hand without a read of
// the file where it holds them, the next unit fetched right after them
// either way, and never a byte past the end of the file.
TEST_F(ReaderTest, RawBytesAreTakenAsTheyStandAndReadingGoesOnAfterThem) {
  std::string text;
  for (uint32_t i = 0; i < kBlock + 100; ++i) text.push_back(static_cast<char>('a' + i % 26));
  text[10] = '\x98';  // a byte that decodes to another unit
  struct Case {
    const char* name;
    uint16_t code_page;
    uint32_t from;  // units fetched first
    uint32_t count;
    uint32_t got;
    bool reads_file;  // the bytes come through a read of the file
  };
  const Case cases[] = {
      {"in the block", 1252, 5, 10, 10, false},
      {"a byte that decodes otherwise", 850, 9, 3, 3, false},
      {"up to the block's end", 1252, kBlock - 4, 4, 4, false},
      {"across the block's end", 1252, kBlock - 4, 8, 8, true},
      {"past the end of the file", 1252, kBlock + 90, 50, 10, true},
      {"none", 1252, 3, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(text);
    flt().SetCodePage(c.code_page);
    ASSERT_EQ(flt().OpenFile(0), 1);
    for (uint32_t k = 0; k < c.from; ++k) ASSERT_EQ(flt().GetNextChar(1), 0);
    file->clear_calls();
    std::vector<uint8_t> out(c.count + 1, 0);
    EXPECT_EQ(flt().ReadRaw(c.count, out.data()), c.got);
    EXPECT_EQ(std::string(out.begin(), out.begin() + c.got), text.substr(c.from, c.got));
    EXPECT_EQ(!file->calls().empty(), c.reads_file);
    EXPECT_EQ(flt().state.position, c.from + c.got);
    if (c.from + c.got < text.size()) {
      ASSERT_EQ(flt().GetNextChar(1), 0);
      EXPECT_EQ(flt().state.position, c.from + c.got + 1) << "the unit after them";
    } else {
      EXPECT_EQ(flt().GetNextChar(1), 1);
    }
  }
}

TEST_F(ReaderTest, RawBytesPassedOverGoOnAfterThem) {
  std::string text(3 * kBlock, 'x');
  text += "end";
  Make(text);
  flt().SetCodePage(1252);
  ASSERT_EQ(flt().OpenFile(0), 1);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().SkipRaw(10), 10u);
  EXPECT_EQ(flt().state.position, 11u);
  EXPECT_EQ(flt().SkipRaw(3 * kBlock - 11), 3 * kBlock - 11);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  EXPECT_EQ(flt().current, u'e');
  EXPECT_EQ(flt().SkipRaw(100), 2u) << "the end of the file ends it";
  EXPECT_EQ(flt().GetNextChar(1), 1);
}

}  // namespace
}  // namespace kxv::test
