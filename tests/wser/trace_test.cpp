/*
 * Checks the trace switch and what it writes. SLog formats a text with a small printf-like set of
 * specifiers, and SLogData turns UTF-16 data into UTF-8; either result goes as one text to the
 * current target, a callback or a file. The target is shared by the whole program, so both
 * fixtures call TraceOff after a test. The first group reads texts through a callback, the second
 * reads back a file of its own.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "host/kxvwser.h"
#include "wser/wser_host.h"

namespace kxv::wser {
namespace {

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TraceToCallback([this](std::string_view text) { texts.emplace_back(text); });
  }
  // The callback holds a pointer to this fixture, so it has to be removed before the fixture is
  // destroyed.
  void TearDown() override { TraceOff(); }

  std::vector<std::string> texts;
};

TEST_F(TraceTest, OffWritesNothing) {
  TraceOff();
  EXPECT_FALSE(TraceIsOn());
  SLog("\n ASCCvtFile - ENTER");
  SLog("\n Page = %d \n", 3);
  const char16_t units[] = u"abc";
  SLogData(units, 6);
  EXPECT_TRUE(texts.empty());
}

TEST_F(TraceTest, OneTextPerCallInOrder) {
  EXPECT_TRUE(TraceIsOn());
  SLog("\n-- PAG_Begin");
  SLog("\n Page = %d \n", 7);
  const char16_t units[] = u"run";
  // The length is in bytes, so 6 covers three units and leaves out the terminator.
  SLogData(units, 6);
  EXPECT_EQ(texts, (std::vector<std::string>{"\n-- PAG_Begin", "\n Page = 7 \n", "run"}));
}

TEST_F(TraceTest, EmptyCallbackSwitchesOff) {
  TraceToCallback(nullptr);
  EXPECT_FALSE(TraceIsOn());
  SLog("x");
  EXPECT_TRUE(texts.empty());
}

// Each case formats with the same three values: -42, 0xBEEF and 'Q'.
TEST_F(TraceTest, Formats) {
  struct Case {
    const char* name;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"plain text", "\n---- LF ", "\n---- LF "},
      {"negative %d", "%d", "-42"},
      {"%i", "[%i]", "[-42]"},
      {"%u reads the bits as unsigned", "%u", "4294967254"},
      {"%lx", "%d %lx", "-42 beef"},
      {"%X", "%d %X", "-42 BEEF"},
      {"%ld", "%ld", "-42"},
      {"%c", "%d %x %c", "-42 beef Q"},
      {"%% takes no value", "%%%d%%", "%-42%"},
      {"unknown specifier written literally, takes no value", "%s %q %d", "%s %q -42"},
      {"%lld is not ours", "%lld %d", "%lld -42"},
      {"trailing %", "%d%", "-42%"},
      {"trailing %l", "%d %l", "-42 %l"},
      {"width", "[%5d]", "[  -42]"},
      {"zero padding", "[%05d] [%08X]", "[-0042] [0000BEEF]"},
      {"left aligned", "[%-5d]", "[-42  ]"},
      {"width smaller than the number", "[%1d]", "[-42]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texts.clear();
    // All formats get the same three values, and those a format does not use are ignored. A
    // specifier that is not known takes none, so in "%s %q %d" the number still goes to %d. For
    // %u, -42 reads as 2^32 - 42 = 4294967254.
    SLog(c.format, -42, 0xBEEFu, 'Q');
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], c.expected);
  }
}

TEST_F(TraceTest, FormatsExtremes) {
  SLog("%d %u %x", INT32_MIN, UINT32_MAX, 0u);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "-2147483648 4294967295 0");
}

TEST_F(TraceTest, CharacterBeyondAsciiIsUtf8) {
  // The value is taken as a character code: 0xE9 becomes two bytes of UTF-8, and 0xD800, a
  // surrogate by itself, becomes U+FFFD.
  SLog("%c%c", 0xE9, 0xD800);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "\xC3\xA9\xEF\xBF\xBD");
}

TEST_F(TraceTest, DataIsNeverAFormat) {
  // Document text may contain percent signs, and SLogData must pass them through without looking
  // for values.
  const std::u16string run = u"%s%n%%d";
  SLogData(run.data(), static_cast<uint32_t>(2 * run.size()));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "%s%n%%d");
}

TEST_F(TraceTest, DataAsUtf8) {
  struct Case {
    const char* name;
    std::u16string units;
    std::string expected;
  };
  // A high surrogate pairs only with a low one directly after it. Of D83D D83D DE00 the first is
  // therefore replaced and the other two make one character.
  const Case cases[] = {
      {"two-byte", u"caf\u00E9", "caf\xC3\xA9"},
      {"three-byte", u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", std::u16string{u'a', char16_t{0xD83D}, u'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {"lone low surrogate", std::u16string{char16_t{0xDE00}, u'x'}, "\xEF\xBF\xBDx"},
      {"high surrogate last", std::u16string{u'x', char16_t{0xD83D}}, "x\xEF\xBF\xBD"},
      {"two high surrogates", std::u16string{char16_t{0xD83D}, char16_t{0xD83D}, char16_t{0xDE00}},
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"NUL kept", std::u16string{u'a', u'\0', u'b'}, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texts.clear();
    SLogData(c.units.data(), static_cast<uint32_t>(2 * c.units.size()));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], c.expected);
  }
}

TEST_F(TraceTest, DataTakesWholeUnitsOfTheByteCount) {
  const char16_t units[] = u"abcd";
  SLogData(units, 5);  // two whole units and half of the third
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "ab");
}

TEST_F(TraceTest, CallbackMayTrace) {
  // The callback calls SLog from within itself, so the trace must not hold a lock or a
  // half-written text at that point. The size check lets only the first text trace again, which
  // ends the recursion.
  TraceToCallback([this](std::string_view text) {
    texts.emplace_back(text);
    if (texts.size() == 1) SLog("inner %d", 2);
  });
  SLog("outer %d", 1);
  EXPECT_EQ(texts, (std::vector<std::string>{"outer 1", "inner 2"}));
}

class TraceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests running side by side do not share a file.
    path = ::testing::TempDir() + "kxv_trace_test_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    // The trace appends, so a file left by an earlier run would spoil the comparison.
    std::remove(path.c_str());
  }
  void TearDown() override {
    // The trace lets go of the file before it is removed.
    TraceOff();
    std::remove(path.c_str());
  }
  std::string Contents() const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string path;
};

TEST_F(TraceFileTest, AppendsAndFlushesAtTraceOff) {
  {
    // The inner block closes this stream, so its text is in the file before the trace opens it.
    std::ofstream out(path, std::ios::binary);
    out << "before\n";
  }
  ASSERT_TRUE(TraceToFile(path));
  SLog("\n ASCII ulLastReadPos = %d ", 4096);
  const std::u16string run = u"%n\u00E9";
  SLogData(run.data(), static_cast<uint32_t>(2 * run.size()));
  TraceOff();
  EXPECT_EQ(Contents(), "before\n\n ASCII ulLastReadPos = 4096 %n\xC3\xA9");
  SLog("after off");
  EXPECT_EQ(Contents(), "before\n\n ASCII ulLastReadPos = 4096 %n\xC3\xA9");
}

TEST_F(TraceFileTest, FlushesAtExit) {
  // Far less than the file buffer, so only the flush at exit can write it.
  EXPECT_EXIT(
      {
        TraceToFile(path);
        SLog("\n ASCScnFile - EXIT");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The child process wrote the file and ended without TraceOff; the parent reads it here.
  EXPECT_EQ(Contents(), "\n ASCScnFile - EXIT");
}

TEST_F(TraceFileTest, SecondSwitchOnAppends) {
  ASSERT_TRUE(TraceToFile(path));
  SLog("one");
  TraceOff();
  ASSERT_TRUE(TraceToFile(path));
  SLog("two");
  TraceOff();
  EXPECT_EQ(Contents(), "onetwo");
}

TEST_F(TraceFileTest, UnopenableFileLeavesTraceAsItWas) {
  std::vector<std::string> texts;
  TraceToCallback([&texts](std::string_view text) { texts.emplace_back(text); });
  // The folder does not exist, so opening fails. The callback set before must stay in place and
  // still get the next text.
  EXPECT_FALSE(TraceToFile(::testing::TempDir() + "no/such/folder/trace.txt"));
  EXPECT_TRUE(TraceIsOn());
  SLog("still here");
  TraceOff();
  EXPECT_EQ(texts, std::vector<std::string>{"still here"});
}

TEST_F(TraceFileTest, AFailedWriteIsReportedAtTraceOff) {
  // On Linux, writing to /dev/full fails with ENOSPC, as a full disk would. With little text the
  // failure first shows when the buffer is written out at the end; with 200,000 bytes it comes
  // earlier and has to be remembered until TraceOff.
  const struct {
    const char* name;
    std::string path;
    std::size_t bytes;  // traced before TraceOff
    bool ok;
  } cases[] = {
      {"a full disk, the buffer written at the end", "/dev/full", 10, false},
      {"a full disk, the buffer overflowing", "/dev/full", 200'000, false},
      {"a file", path, 200'000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(TraceToFile(c.path));
    const std::string line(99, 'x');
    // Writes whole lines of 99 bytes until the wanted size is reached, so 10 gives one line and
    // 200,000 gives 2,021.
    for (std::size_t n = 0; n < c.bytes; n += line.size()) SLog(line.c_str());
    std::string failed_path;
    int error = 0;
    EXPECT_EQ(TraceOff(&failed_path, &error), c.ok);
    if (!c.ok) {
      EXPECT_EQ(failed_path, c.path);
      EXPECT_EQ(error, ENOSPC);
    }
    // The trace is already off here, and the earlier failure must not be reported again.
    EXPECT_TRUE(TraceOff()) << "a failure is reported once";
  }
}

TEST_F(TraceFileTest, CallbackReplacesFile) {
  ASSERT_TRUE(TraceToFile(path));
  SLog("to file");
  std::vector<std::string> texts;
  // Switching to a callback ends the writing to the file, so the next text reaches the callback
  // alone.
  TraceToCallback([&texts](std::string_view text) { texts.emplace_back(text); });
  SLog("to callback");
  TraceOff();
  EXPECT_EQ(Contents(), "to file");
  EXPECT_EQ(texts, std::vector<std::string>{"to callback"});
}

}  // namespace
}  // namespace kxv::wser
