// The settings a file is read with, decided once for every command: what
// is asked for wins; what is left to auto comes from the file.
#include "viewer/document/file_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/viewer/kxview_runner.h"
#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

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
  records.lines_per_page = 0;
  records.record_length = 16;
  const struct {
    const char* name;
    LayoutSettings settings;
    uint16_t code_page;
    CodePageSource code_page_source;
    uint16_t lines;
    FormSource form_source;
    bool cut;
  } cases[] = {
      {"all auto", none, 1208, CodePageSource::kValidUtf8, 64, FormSource::kFormFeeds, false},
      {"all asked", asked, 850, CodePageSource::kAsked, 70, FormSource::kAsked, false},
      {"records, and the printer's form asked", records, 1252, CodePageSource::kAsked, 60,
       FormSource::kAsked, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputFile file(path);
    LayoutSettings s = c.settings;
    const FileSettings resolved = SettingsForFile(file, s);
    EXPECT_EQ(resolved.settings.code_page, c.code_page) << resolved.code_page.reason;
    EXPECT_EQ(resolved.code_page.source, c.code_page_source);
    EXPECT_EQ(resolved.form.lines, c.lines) << resolved.form.reason;
    EXPECT_EQ(resolved.form.source, c.form_source);
    EXPECT_EQ(file.record_cut().has_value(), c.cut);
    EXPECT_EQ(resolved.settings.lines_per_page.value_or(60), c.lines);
  }
}

TEST(FileSettings, RecordsOfUtf16AreRefused) {
  test::TempDir dir;
  const std::string path = dir / "wide.txt";
  test::WriteFile(path, std::string("\xFF\xFE"
                                    "a\0b\0",
                                    6));
  InputFile file(path);
  LayoutSettings s;
  s.record_length = 80;
  EXPECT_THROW(SettingsForFile(file, s), Error);
}

}  // namespace
}  // namespace kxv::viewer
