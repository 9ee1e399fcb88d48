/*
 * Writes small files into a temporary folder, opens them as InputFile and checks what comes back,
 * mostly through the table of file functions that io() returns and that is addressed by
 * file_number(). A file that cannot be opened throws from the constructor. A read hands back only
 * a count, so a failure while reading stays with the InputFile until ThrowIfFailed is called after
 * it. Form feeds are noted in passing while reads run and are asked for afterwards with
 * FormFeedAt.
 */
#include "viewer/document/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

using kxv::test::TempDir;
using kxv::test::WriteFile;

// Seek, then Read, as the filter calls the table.
std::string ReadThroughTable(InputFile& f, uint32_t position, uint32_t count) {
  // Eight spare bytes beyond the count catch a read that overruns. The filler also shows a short
  // read: at 32768 in a file of 40000 bytes a request for 16384 yields 7232, and the other 9160
  // bytes must still be '#'.
  std::string buffer(count + 8, '#');
  f.io()->Seek(f.file_number(), position, 0);
  const uint32_t n = f.io()->Read(f.file_number(), count, buffer.data());
  // This has to be an EXPECT, since gtest's ASSERT macros return without a value and do not
  // compile in a function that returns a string.
  EXPECT_LE(n, count);
  // Nothing past the count read is touched.
  EXPECT_EQ(buffer.substr(n), std::string(count + 8 - n, '#'));
  return buffer.substr(0, n);
}

// An empty result means the file opened; it is closed again at once, as f lives only inside the
// try block.
std::string ErrorOf(const std::string& path) {
  try {
    InputFile f(path);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// The form feeds the filter's reads hand over are known where the reads
// have shown every byte from the start; elsewhere nothing is said.
TEST(InputFile, KeepsTheFormFeedsOfReadsFromTheStart) {
  TempDir dir;
  // Form feeds at 5, 100, 16383 and 16384 (both sides of a block's end)
  // and 30000.
  std::string bytes(40000, 'a');
  for (uint32_t at : {5u, 100u, 16383u, 16384u, 30000u}) bytes[at] = '\f';
  WriteFile(dir / "doc", bytes);
  // What is known grows as one stretch from byte 0. The overlapping reads take it to 3, 200,
  // 16534, leave it there for {10, 20}, and then reach the end at 40000. After the gap, bytes from
  // 20000 on have been read but stay unknown, because 16384 to 19999 were never seen.
  const struct Read {
    uint32_t position, count;
  } in_order[] = {{0, 16384}, {16384, 16384}, {32768, 16384}},
    overlapping[] = {{0, 3}, {0, 200}, {150, 16384}, {10, 20}, {16534, 30000}},
    with_a_gap[] = {{0, 16384}, {20000, 16384}}, not_from_the_start[] = {{3, 16384}};
  const struct {
    const char* name;
    std::vector<Read> reads;
    uint32_t known;  // every position before it is answered
  } cases[] = {
      {"blocks in order", {std::begin(in_order), std::end(in_order)}, 40000},
      {"overlapping and repeated reads", {std::begin(overlapping), std::end(overlapping)}, 40000},
      {"a gap", {std::begin(with_a_gap), std::end(with_a_gap)}, 16384},
      {"a first read past the start",
       {std::begin(not_from_the_start), std::end(not_from_the_start)},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputFile f(dir / "doc");
    f.KeepFormFeeds(true);
    for (const Read& r : c.reads) ReadThroughTable(f, r.position, r.count);
    // Keeping must be off before the full read below, which would otherwise make every byte known
    // and spoil the cases that expect no answer.
    f.KeepFormFeeds(false);
    // Reads once the keeping is off add nothing.
    ReadThroughTable(f, 0, 40000);
    for (uint32_t pos : {0u, 5u, 6u, 100u, 16383u, 16384u, 16385u, 20000u, 30000u, 39999u}) {
      SCOPED_TRACE(pos);
      // An empty optional means "not known", which differs from false, "known to be no form feed";
      // a caller must not treat the two alike.
      const std::optional<bool> ff = f.FormFeedAt(pos);
      if (pos < c.known) {
        ASSERT_TRUE(ff.has_value());
        EXPECT_EQ(*ff, bytes[pos] == '\f');
      } else {
        EXPECT_FALSE(ff.has_value());
      }
    }
  }
}

TEST(InputFile, ReadsThroughTheFileFunctions) {
  TempDir dir;
  std::string bytes;
  // 7 and 256 share no factor, so all byte values occur, NUL included, and neighbouring bytes
  // differ, which shows up a read that is one place off.
  for (int i = 0; i < 40000; ++i) bytes.push_back(static_cast<char>(i * 7));
  WriteFile(dir / "doc", bytes);
  InputFile f(dir / "doc");
  EXPECT_EQ(f.size(), bytes.size());
  const struct {
    const char* name;
    uint32_t position;
    uint32_t count;
  } cases[] = {
      {"first block", 0, 16384},          {"block in the middle", 16384, 16384},
      {"short last block", 32768, 16384}, {"at the end", 40000, 16384},
      {"past the end", 50000, 100},       {"odd place", 12345, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // substr throws when the position lies beyond the string, as 50000 does here, so such reads
    // are given an empty expectation by hand.
    const std::string expected =
        c.position < bytes.size() ? bytes.substr(c.position, c.count) : std::string();
    EXPECT_EQ(ReadThroughTable(f, c.position, c.count), expected);
    // Coming up short at the end of the file, or starting past it, is an ordinary result and must
    // not be recorded as a failure.
    f.ThrowIfFailed();
  }
}

// The length is the number of bytes the mark takes up, and {0, 0} means no mark. Two of the three
// UTF-8 bytes do not count as one, while a UTF-16 mark counts even with no text after it.
TEST(InputFile, FindsTheByteOrderMark) {
  const struct {
    const char* name;
    std::string bytes;
    ByteOrderMark bom;
  } cases[] = {
      {"utf-8", "\xef\xbb\xbfx", {kCodePageUtf8, 3}},
      {"utf-16le", std::string("\xff\xfex\0", 4), {kCodePageUtf16Le, 2}},
      {"utf-16be", std::string("\xfe\xff\0x", 4), {kCodePageUtf16Be, 2}},
      {"only a utf-16 mark", "\xff\xfe", {kCodePageUtf16Le, 2}},
      {"cut utf-8 mark", "\xef\xbb", {0, 0}},
      {"plain text", "abc", {0, 0}},
      {"empty", "", {0, 0}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "doc", c.bytes);
    InputFile f(dir / "doc");
    EXPECT_EQ(f.bom().code_page, c.bom.code_page);
    EXPECT_EQ(f.bom().length, c.bom.length);
  }
}

TEST(InputFile, AFileThatShrinksIsAFailureNotAnEnd) {
  TempDir dir;
  WriteFile(dir / "doc", std::string(50000, 'a'));
  InputFile f(dir / "doc");
  ASSERT_EQ(truncate((dir / "doc").c_str(), 20000), 0);
  EXPECT_EQ(ReadThroughTable(f, 0, 16384).size(), 16384u);
  f.ThrowIfFailed();  // still within what is left
  // The size taken at opening was 50000, so this read should have been full; only 3616 bytes are
  // left, and that shortfall is what makes it a failure.
  EXPECT_EQ(ReadThroughTable(f, 16384, 16384).size(), 20000u - 16384u);
  try {
    f.ThrowIfFailed();
    // FAIL records the failure and returns; it does not throw, so the handler below cannot mistake
    // it for the expected Error.
    FAIL() << "the shrinking went unnoticed";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("shrank while it was read"), std::string::npos)
        << e.what();
  }
}

TEST(InputFile, AFileThatGrowsIsReadAsItWasOpened) {
  TempDir dir;
  WriteFile(dir / "doc", "abc");
  InputFile f(dir / "doc");
  WriteFile(dir / "doc", "abcdef");
  // Reading stops at the three bytes counted at opening, and growth, unlike shrinking, is not a
  // failure.
  EXPECT_EQ(ReadThroughTable(f, 0, 16384), "abc");
  f.ThrowIfFailed();
}

TEST(InputFile, EveryOpenFileHasItsOwnNumber) {
  TempDir dir;
  WriteFile(dir / "a", "first");
  WriteFile(dir / "b", "second");
  InputFile a(dir / "a");
  InputFile b(dir / "b");
  EXPECT_NE(a.file_number(), 0);
  EXPECT_NE(a.file_number(), b.file_number());
  // The file opened last is read first, then the earlier one, so each number must lead to its own
  // file whatever the order.
  EXPECT_EQ(ReadThroughTable(b, 0, 100), "second");
  EXPECT_EQ(ReadThroughTable(a, 0, 100), "first");
}

TEST(InputFile, RefusesWhatItCannotRead) {
  TempDir dir;
  // Nobody writes to this FIFO, and a plain blocking open for reading would wait for a writer, so
  // the refusal has to come without such a wait or the test hangs.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  const struct {
    const char* name;
    std::string path;
    const char* message_part;
  } cases[] = {
      {"missing", dir / "nothing", "no such file"},
      {"directory", dir / "folder", "is a directory"},
      {"fifo", dir / "fifo", "is a FIFO"},
      {"device", "/dev/zero", "is a character device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = ErrorOf(c.path);
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    EXPECT_NE(message.find(c.path), std::string::npos) << message;
  }
}

TEST(InputFile, RefusesFilesOf4GiBOrMore) {
  TempDir dir;
  const std::string path = dir / "huge";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // The size is 4294967296, one more than 32 bits can hold. Setting it writes no data, so a file
  // system with sparse files spends almost no space on it.
  const bool sized = ftruncate(fd, off_t{1} << 32) == 0;
  close(fd);
  if (!sized) GTEST_SKIP() << "the temporary folder cannot hold a sparse 4 GiB file";
  const std::string message = ErrorOf(path);
  EXPECT_NE(message.find("under 4 GiB"), std::string::npos) << message;
  EXPECT_NE(message.find("32 bits"), std::string::npos) << message;

  ASSERT_EQ(truncate(path.c_str(), (off_t{1} << 32) - 1), 0);
  EXPECT_EQ(ErrorOf(path), "");  // one byte less is still a document
}

}  // namespace
}  // namespace kxv::viewer
