// Files whose lines end in CR alone: how the choice is made, and the bytes
// the filter then reads.
#include "viewer/document/line_ends.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/viewer/kxview_runner.h"
#include "viewer/document/file_io.h"

namespace kxv::viewer {
namespace {

using kxv::test::TempDir;
using kxv::test::WriteFile;

// For ASCII input only: each character becomes one unit, low byte first. The zero bytes are pushed
// one by one because a literal would end at the first of them.
std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The same units with the zero byte first, so a CR is 00 0D here and 0D 00 in the little-endian
// form.
std::string Utf16Be(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back('\0');
    out.push_back(c);
  }
  return out;
}

// The answer turns on what comes first. A line feed, or in EBCDIC either NL (15) or LF (25), found
// within the first megabyte rules out CR as a line end, and so does having no CR at all.
TEST(LineEnds, CrAloneEndsLinesWhenNoLineFeedComesFirst) {
  // Filler of 1,048,576 bytes. In "a\rb" + megabyte + "\n" the line feed sits at offset 1,048,579,
  // too late to change the answer, while a CR beyond the filler still counts when no line feed
  // came before it.
  const std::string megabyte(1u << 20, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    CrUnit unit;
    bool cr_alone;
  };
  const Case cases[] = {
      {"CR only", "one\rtwo\rthree\r", CrUnit::kByte, true},
      {"CR LF", "one\r\ntwo\r\n", CrUnit::kByte, false},
      {"LF only", "one\ntwo\n", CrUnit::kByte, false},
      {"LF CR", "one\n\rtwo\n\r", CrUnit::kByte, false},
      {"no line end at all", "one two", CrUnit::kByte, false},
      {"CR, and a LF past the first megabyte", "a\rb" + megabyte + "\n", CrUnit::kByte, true},
      {"a LF in the first megabyte, later CRs", "a\nb" + megabyte + "\r", CrUnit::kByte, false},
      {"a CR only past the first megabyte", megabyte + "a\rb", CrUnit::kByte, true},
      {"UTF-16LE, CR only", Utf16Le("one\rtwo\r"), CrUnit::kUtf16Le, true},
      {"UTF-16LE, CR LF", Utf16Le("one\r\ntwo\r\n"), CrUnit::kUtf16Le, false},
      // U+0A0D and U+0D0A are neither CR nor LF.
      {"UTF-16LE, units holding the bytes", std::string("\x0D\x0A\x0A\x0D", 4), CrUnit::kUtf16Le,
       false},
      {"UTF-16BE, CR only", Utf16Be("one\rtwo\r"), CrUnit::kUtf16Be, true},
      {"EBCDIC, CR only", "\xC1\r\xC2\r", CrUnit::kEbcdic, true},
      {"EBCDIC, CR NL", "\xC1\r\x15\xC2\r\x15", CrUnit::kEbcdic, false},
      {"EBCDIC, its LF first", "\xC1\x25\xC2\r", CrUnit::kEbcdic, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so the write must come before the InputFile is opened.
    WriteFile(dir / "f.txt", c.bytes);
    InputFile file(dir / "f.txt");
    EXPECT_EQ(CrAloneEndsLines(file, c.unit), c.cr_alone);
  }
}

// The replacement keeps the length: one unit goes in and one comes out, so positions in the file
// stay valid. A CR that is the last unit of a read is judged by the unit after it in the file, so
// "a\r\nb" read for 2 bytes gives "a\r", but "a\rb" gives "a\n".
TEST(LineEnds, TheFilterReadsALineFeedForEveryCrNotFollowedByOne) {
  struct Case {
    const char* name;
    std::string bytes;
    CrUnit unit;
    // Both are in bytes, also for UTF-16. A count of 5 over "a\rb" in UTF-16LE therefore ends in
    // the middle of 'b', and the CR before it must still be replaced.
    uint32_t position, count;
    std::string read;
  };
  const Case cases[] = {
      {"CR alone", "a\rb\r", CrUnit::kByte, 0, 4, "a\nb\n"},
      {"CR LF stays", "a\r\nb", CrUnit::kByte, 0, 4, "a\r\nb"},
      {"EBCDIC: CR alone becomes its LF", "\xC1\r\xC2", CrUnit::kEbcdic, 0, 3, "\xC1\x25\xC2"},
      {"EBCDIC: CR NL stays", "\xC1\r\x15", CrUnit::kEbcdic, 0, 3, "\xC1\r\x15"},
      {"CR at the end of a read, LF after it", "a\r\nb", CrUnit::kByte, 0, 2, "a\r"},
      {"CR at the end of a read, text after it", "a\rb", CrUnit::kByte, 0, 2, "a\n"},
      {"a read from the middle", "ab\rc", CrUnit::kByte, 2, 2, "\nc"},
      {"UTF-16LE", Utf16Le("a\rb\r\n"), CrUnit::kUtf16Le, 0, 10, Utf16Le("a\nb\r\n")},
      {"UTF-16LE, LF in the next read", Utf16Le("a\r\n"), CrUnit::kUtf16Le, 0, 4, Utf16Le("a\r")},
      {"UTF-16LE, half of the next unit read", Utf16Le("a\rb"), CrUnit::kUtf16Le, 0, 5,
       Utf16Le("a\n").append(1, 'b')},
      {"UTF-16BE", Utf16Be("a\rb"), CrUnit::kUtf16Be, 0, 6, Utf16Be("a\nb")},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "f.txt", c.bytes);
    InputFile file(dir / "f.txt");
    // The filler is a character that occurs in no case, so a byte the read left unwritten shows up
    // in the comparison.
    std::string raw(c.count, '#');
    EXPECT_EQ(file.ReadAsFilter(c.position, c.count, raw.data()), c.count);
    EXPECT_EQ(raw, c.bytes.substr(c.position, c.count)) << "not set: the bytes as they are";
    // Set only after the plain read above, so that one open file shows both the raw bytes and the
    // replaced ones.
    file.set_cr_line_ends(true, c.unit);
    std::string read(c.count, '#');
    EXPECT_EQ(file.ReadAsFilter(c.position, c.count, read.data()), c.count);
    EXPECT_EQ(read, c.read);
    // The filter's own reads see the same.
    std::string through(c.count, '#');
    // ReadAsFilter is given its position, while this Read goes on from where the file stands, so
    // it has to be placed first.
    file.io()->Seek(file.file_number(), c.position, 0);
    EXPECT_EQ(file.io()->Read(file.file_number(), c.count, through.data()), c.count);
    EXPECT_EQ(through, c.read);
  }
}

// Automatic choice and the forced setting both turn replacement on for a file with CR alone; kOff
// keeps it off even there.
TEST(LineEnds, TheSettingDecidesOnceForTheFile) {
  TempDir dir;
  WriteFile(dir / "cr.txt", "a\rb\r");
  struct Case {
    const char* name;
    CrLineEnd setting;
    bool on;
  };
  const Case cases[] = {
      {"auto", CrLineEnd::kAuto, true},
      {"on", CrLineEnd::kOn, true},
      {"off", CrLineEnd::kOff, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new InputFile for each setting, because the decision stays with the object and would carry
    // over to the next case.
    InputFile file(dir / "cr.txt");
    LayoutSettings settings;
    settings.code_page = 1252;
    settings.cr_line_end = c.setting;
    DecideLineEnds(file, settings);
    EXPECT_EQ(file.cr_line_ends(), c.on);
    // The text about line ends is empty exactly when the replacement is off.
    EXPECT_EQ(LineEndsText(file, settings).empty(), !c.on);
  }
  // The line feed at offset 1 comes before the CR at offset 3, so the first decision is no.
  WriteFile(dir / "lf.txt", "a\nb\r");
  InputFile file(dir / "lf.txt");
  LayoutSettings settings;
  settings.code_page = 1252;
  DecideLineEnds(file, settings);
  EXPECT_FALSE(file.cr_line_ends());
  settings.cr_line_end = CrLineEnd::kOn;
  // Same InputFile, now with kOn: the earlier answer must stand, so a caller has to settle the
  // setting before the first call.
  DecideLineEnds(file, settings);
  EXPECT_FALSE(file.cr_line_ends()) << "decided once";
}

}  // namespace
}  // namespace kxv::viewer
