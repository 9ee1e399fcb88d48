// Fixed-length records read with a line end after each: the stream the
// filter reads, the positions mapped back to the file's bytes, and the
// commands on a file of 80-byte EBCDIC records.
#include "viewer/document/record_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/viewer/kxview_runner.h"
#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

using nlohmann::json;

// Reads part of the stream as the filter would, with the string as the file. The callback gives 0
// past the end and a short count near it. The result is cut to the count Read returns, so a short
// read shows as a shorter string and not as trailing zeros.
std::string StreamOf(const RecordCut& cut, const std::string& file, uint32_t pos, uint32_t count) {
  std::string out(count, '\0');
  const uint32_t n = cut.Read(pos, count, out.data(), [&](uint32_t at, uint32_t k, void* into) {
    const uint32_t got = at >= file.size() ? 0 : std::min<uint32_t>(k, file.size() - at);
    std::memcpy(into, file.data() + at, got);
    return got;
  });
  out.resize(n);
  return out;
}

TEST(RecordCut, ALineEndAfterEveryRecord) {
  const std::string file = "AAAABBBBCC";  // records of 4, the last one short
  const RecordCut cut(4, static_cast<uint32_t>(file.size()), '\n');
  // Ten bytes make three records, and the short last one gets a line end too: 10 + 3 = 13.
  EXPECT_EQ(cut.filter_size(), 13u);
  const struct {
    const char* name;
    uint32_t pos;
    uint32_t count;
    std::string bytes;
  } cases[] = {
      {"the whole stream", 0, 100, "AAAA\nBBBB\nCC\n"},
      {"from inside a record", 2, 5, "AA\nBB"},
      {"from a line end", 4, 3, "\nBB"},
      {"the short last record", 10, 10, "CC\n"},
      {"past the end", 13, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StreamOf(cut, file, c.pos, c.count), c.bytes);
  }
}

TEST(RecordCut, PositionsMapToTheFilesBytes) {
  // Each record takes 81 bytes of the stream, 80 of data and the line end. Stream position 4865 is
  // record 60, byte 5, so it maps to 60 * 80 + 5 = 4805. A line end has no byte in the file and
  // maps to the start of the next record, so 80 and 81 both give 80.
  const RecordCut cut(80, 16000, 0x25);
  const struct {
    uint32_t stream;
    uint32_t file;
  } cases[] = {{0, 0},       {79, 79},         {80, 80},      {81, 80},
               {4860, 4800}, {4860 + 5, 4805}, {16200, 16000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    EXPECT_EQ(cut.FileOffset(c.stream), c.file);
  }
  for (uint32_t offset : {0u, 79u, 80u, 4805u, 15999u}) {
    SCOPED_TRACE(offset);
    // Only this direction round-trips. Going from stream to file and back would turn a line end at
    // 80 into 81.
    EXPECT_EQ(cut.FileOffset(cut.FilterPosition(offset)), offset);
    EXPECT_NE(cut.FilterPosition(offset) % 81, 80u) << "never a line end";
  }
  EXPECT_EQ(cut.RecordOf(4860), 60u);
  EXPECT_EQ(cut.RecordOf(80), 0u) << "a record's line end is its own";
}

TEST(RecordCut, TooLargeAStreamIsRefused) {
  // Records of one byte double the stream, which no longer fits 32 bits. With records of 80 the
  // same file grows by only 50,331,648 bytes and still fits. A record length of 0 is refused
  // whatever the size.
  EXPECT_THROW(CheckRecordCut(1, 0xF0000000u), Error);
  EXPECT_NO_THROW(CheckRecordCut(80, 0xF0000000u));
  EXPECT_THROW(CheckRecordCut(0, 100), Error);
}

// 200 records of 80 bytes in code page 37, without line ends: pages of 60
// records, the hit at its own byte, each record a line.
TEST(RecordCut, EbcdicRecordsAreReadAsLines) {
  test::TempDir dir;
  const std::string path = dir / "payroll.dat";
  // "       STOP RUN." padded with EBCDIC blanks to 80 bytes.
  std::string record = "\x40\x40\x40\x40\x40\x40\x40\xE2\xE3\xD6\xD7\x40\xD9\xE4\xD5\x4B";
  record.resize(80, '\x40');
  // "       DISPLAY 'TOTAL'." as the 100th record.
  std::string total =
      "\x40\x40\x40\x40\x40\x40\x40\xC4\xC9\xE2\xD7\xD3\xC1\xE8\x40\x7D\xE3\xD6\xE3"
      "\xC1\xD3\x7D\x4B";
  total.resize(80, '\x40');
  std::string bytes;
  // Index 99 is the 100th record. With 60 records a page it falls on the second page, which holds
  // indexes 60 to 119.
  for (int i = 0; i < 200; ++i) bytes += i == 99 ? total : record;
  test::WriteFile(path, bytes);

  const test::RunResult info = test::RunKxview({"info", "--json", path, "--record-length", "80"});
  ASSERT_EQ(info.status, 0) << info.err;
  const json parsed = json::parse(info.out);
  EXPECT_EQ(parsed["code_page"], 37);
  EXPECT_EQ(parsed["pages"], 4);
  // Page starts are offsets in the file, without the added line ends: 4800 here, where the stream
  // has 4860.
  EXPECT_EQ(parsed["page_index"][1]["start"], 60 * 80);
  EXPECT_EQ(parsed["page_index"][3]["start"], 180 * 80);

  const test::RunResult found =
      test::RunKxview({"search", "--json", path, "TOTAL", "--record-length", "80"});
  ASSERT_EQ(found.status, 0) << found.err;
  // The T of TOTAL follows 7 blanks, DISPLAY, a blank and a quote, so it is byte 16 of its record.
  // The offset is 7936 in the file, not 8035 as in the stream.
  EXPECT_EQ(json::parse(found.out)["offset"], 99 * 80 + 16);
  EXPECT_EQ(json::parse(found.out)["page"], 2);

  const test::RunResult drawn = test::RunKxview(
      {"render", path, "--record-length", "80", "--format", "txt", "-o", "-", "--pages", "2"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // page begins with the record.
  EXPECT_EQ(drawn.out.rfind("       STOP RUN.", 0), 0u) << drawn.out.substr(0, 200);
  // The newline in front shows that the record starts a line of its own.
  EXPECT_NE(drawn.out.find("\n       DISPLAY 'TOTAL'."), std::string::npos);

  const test::RunResult unwrapped = test::RunKxview({"info", "--json", path});
  ASSERT_EQ(unwrapped.status, 0) << unwrapped.err;
  EXPECT_EQ(json::parse(unwrapped.out)["pages"], 1) << "no line ends without the option";
}

}  // namespace
}  // namespace kxv::viewer
