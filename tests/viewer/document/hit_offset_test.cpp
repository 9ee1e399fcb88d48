/*
 * Checks that the start of a hit is worked out from the offset at which a decoding reader stood
 * after the hit's first unit. Strings in memory stand in for the file, served through a reading
 * callback, and expected starts are byte offsets into those strings. The cases cover one-byte and
 * multi-byte characters and two-unit pairs, then a text of 100,000 bytes.
 */
#include "viewer/document/hit_offset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kxv::viewer {
namespace {

// The callback keeps a reference, so the string must outlive it. A read at or past the end gives
// 0, and one running over the end is cut short.
ByteReader Over(const std::string& bytes) {
  return [&bytes](uint32_t pos, uint32_t count, void* buffer) -> uint32_t {
    if (pos >= bytes.size()) return 0;
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(count, bytes.size() - pos));
    std::memcpy(buffer, bytes.data() + pos, n);
    return n;
  };
}

TEST(HitStart, FindsTheCharacterThatEndsWhereTheReaderStood) {
  const struct {
    const char* name;
    uint16_t code_page;
    std::string bytes;
    uint32_t page_start;
    uint32_t after_first_unit;
    // With the reader at 1 in both pair cases, true means the pair at 1 is the hit, false the 'x'
    // before it at 0.
    bool starts_high;
    uint32_t start;
  } cases[] = {
      {"single byte", 1252, "abc def", 0, 5, false, 4},
      {"first character of the page", 1252, "xx\x0cyz", 3, 4, false, 3},
      {"utf-8, three-byte character", 1208,
       "a\xc3\xa9\xe6\x97\xa5"
       "b",
       0, 6, false, 3},
      {"utf-8, two-byte character", 1208,
       "a\xc3\xa9\xe6\x97\xa5"
       "b",
       0, 3, false, 1},
      {"utf-16le", 1202,
       std::string("\xff\xfe"
                   "a\0b\0c\0",
                   8),
       2, 6, false, 4},
      {"shift-jis double byte", 932,
       "a\xb1\x93\xfa"
       "b",
       0, 4, false, 2},
      {"shift-jis single-byte kana", 932,
       "a\xb1\x93\xfa"
       "b",
       0, 2, false, 1},
      // The first unit of a two-unit character leaves the reader on the
      // character itself, where its second unit has its offset.
      {"utf-8, pair begun by the hit", 1208, "x\xf0\x9d\x84\x9ey", 0, 1, true, 1},
      {"utf-8, pair after the hit", 1208, "x\xf0\x9d\x84\x9ey", 0, 1, false, 0},
      {"utf-8, pair as the page's first character", 1208, "\xf0\x9d\x84\x9ey", 0, 0, true, 0},
      {"character after a pair", 1208, "x\xf0\x9d\x84\x9ey", 0, 6, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HitStart(Over(c.bytes), c.code_page, c.page_start, c.after_first_unit, c.starts_high),
              c.start);
  }
}

TEST(HitStart, WorksAcrossManyBlocks) {
  // A multi-byte character cut by every block boundary of the decoding.
  std::string bytes;
  while (bytes.size() < 100000)
    bytes +=
        "\xe6\x97\xa5"
        "ab";
  const uint32_t start = 3 * 16384 + 2;  // some character's first byte
  // The text repeats every 5 bytes, so 49154 rounds down to 49150, the first byte of a three-byte
  // character.
  const uint32_t aligned = start - start % 5;
  EXPECT_EQ(HitStart(Over(bytes), 1208, 0, aligned + 3, false), aligned);
  EXPECT_EQ(HitStart(Over(bytes), 1208, 0, aligned + 4, false), aligned + 3);
  EXPECT_EQ(HitStart(Over(bytes), 1208, 5, aligned + 5, false), aligned + 4);
}

}  // namespace
}  // namespace kxv::viewer
