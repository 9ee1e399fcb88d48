// The settings a file is read with, decided once for every command: what
// is asked for wins; what is left to auto comes from the file.
#include "viewer/document/file_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/viewer/kxview_runner.h"
#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

// Each line holds C3 A9, a valid UTF-8 pair, and each page ends in a form feed, so a file made
// here gives auto both a code page and a form to find.
std::string Pages(int pages, int lines) {
  std::string out;
  for (int p = 0; p < pages; ++p) {
    for (int i = 0; i < lines; ++i) out += "caf\xC3\xA9 line\n";
    out += "\f";
  }
  return out;
}

TEST(FileSettings, AskedWinsAutoComesFromTheFile) {
  test::TempDir dir;
  const std::string path = dir / "report.txt";
  test::WriteFile(path, Pages(4, 64));
  const LayoutSettings none;
  LayoutSettings asked;
  asked.code_page = 850;
  asked.lines_per_page = 70;
  LayoutSettings records;
  records.code_page = 1252;
  // Zero is not the same as unset: unset leaves the form to the file, while 0 asks for the
  // printer's own, so the result is 60 lines with source kAsked although the form feeds show 64.
  records.lines_per_page = 0;
  records.record_length = 16;
  const struct {
    const char* name;
    LayoutSettings settings;
    uint16_t code_page;
    CodePageSource code_page_source;
    uint16_t lines;
    FormSource form_source;
    // Whether the file itself is left cut into records; SettingsForFile sets that on the InputFile
    // as well as returning settings.
    bool cut;
  } cases[] = {
      {"all auto", none, 1208, CodePageSource::kValidUtf8, 64, FormSource::kFormFeeds, false},
      {"all asked", asked, 850, CodePageSource::kAsked, 70, FormSource::kAsked, false},
      {"records, and the printer's form asked", records, 1252, CodePageSource::kAsked, 60,
       FormSource::kAsked, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a file freshly opened, as a record cut left by one case would carry over
    // into the next.
    InputFile file(path);
    LayoutSettings s = c.settings;
    const FileSettings resolved = SettingsForFile(file, s);
    EXPECT_EQ(resolved.settings.code_page, c.code_page) << resolved.code_page.reason;
    EXPECT_EQ(resolved.code_page.source, c.code_page_source);
    EXPECT_EQ(resolved.form.lines, c.lines) << resolved.form.reason;
    EXPECT_EQ(resolved.form.source, c.form_source);
    EXPECT_EQ(file.record_cut().has_value(), c.cut);
    // The resolved settings may leave the lines unset where the form is the usual 60, so unset is
    // read as 60 here.
    EXPECT_EQ(resolved.settings.lines_per_page.value_or(60), c.lines);
  }
}

// A file opened again with what SettingsForFile decided for it is read
// exactly as the first time: the same code page, form and record cut.
TEST(FileSettings, AReadingKeptOpensTheFileAlike) {
  test::TempDir dir;
  LayoutSettings none;
  LayoutSettings asked;
  asked.code_page = 850;
  LayoutSettings records;
  records.record_length = 12;
  LayoutSettings records_asked = records;
  records_asked.code_page = 37;
  // With a record length of 12, the plain records are two full ones and a last one of 3 bytes. In
  // the case after it, the mark's 3 bytes and nine letters together fill the first 12.
  const struct {
    const char* name;
    std::string content;
    LayoutSettings settings;
  } cases[] = {
      {"UTF-8 with form feeds of 64 lines", Pages(3, 64), none},
      {"Latin-1", std::string(200, 'x') + "caf\xe9 cr\xe8me \xe9l\xe8ve\n", none},
      {"EBCDIC", std::string(400, '\x40') + "\xc1\xc2\xc3\x25\xc4\xc5\x25", none},
      {"code page asked", Pages(2, 70), asked},
      {"records", "aaaaaaaaaaaabbbbbbbbbbbbccc", records},
      {"records after a UTF-8 mark",
       "\xEF\xBB\xBF"
       "aaaaaaaaabbbbbbbbbbbbccc",
       records},
      {"records in the code page asked despite a mark",
       "\xEF\xBB\xBF\xc1\xc1\xc1\x25\xc2\xc2\xc2\xc2\xc2\xc2\xc2\xc2\xc2\xc2\xc2", records_asked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "f.txt";
    test::WriteFile(path, c.content);
    InputFile first(path);
    const FileSettings decided = SettingsForFile(first, c.settings);
    // A second InputFile on the same path shares nothing with the first, so whatever makes them
    // alike must come through ReadingOf and the settings originally asked for.
    InputFile again(path);
    const LayoutSettings kept = SettingsWithReading(again, c.settings, ReadingOf(decided));
    EXPECT_EQ(kept.code_page, decided.settings.code_page);
    EXPECT_EQ(kept.lines_per_page, decided.settings.lines_per_page);
    ASSERT_EQ(again.record_cut().has_value(), first.record_cut().has_value());
    // The records' line ends are the code page's: the streams are alike.
    std::string a(256, '\0');
    // Both buffers start out the same, so comparing them whole also shows that the two reads left
    // the same bytes untouched after the n they returned.
    std::string b(256, '\0');
    const uint32_t n = first.ReadStream(0, 256, a.data());
    EXPECT_EQ(again.ReadStream(0, 256, b.data()), n);
    EXPECT_EQ(a, b);
  }
}

TEST(FileSettings, RecordsOfUtf16AreRefused) {
  test::TempDir dir;
  const std::string path = dir / "wide.txt";
  // The length is given because the text contains NULs: two bytes of UTF-16LE mark, then two
  // characters of two bytes each. The literal is split so that the letter a does not join the hex
  // escape.
  test::WriteFile(path, std::string("\xFF\xFE"
                                    "a\0b\0",
                                    6));
  InputFile file(path);
  LayoutSettings s;
  s.record_length = 80;
  // The file opens without complaint above; it is settling the settings that throws, even though
  // its 6 bytes would not fill one record of 80.
  EXPECT_THROW(SettingsForFile(file, s), Error);
}

}  // namespace
}  // namespace kxv::viewer
