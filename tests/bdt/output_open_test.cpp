// Opening an output and finishing it: what fails early, what fails at the
// end, and the messages a user gets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "bdt/include/kxv/output_formats.h"
#include "tests/bdt/output_driver.h"
#include "tests/bdt/output_tools.h"

namespace kxv::test {
namespace {

using bdt::OutputFormat;

// Opens outputs in the formats of the writer table and checks where a failure comes to light:
// OpenOutput returns null with a message for bad options or a missing folder, while errors met in
// drawing show when Finish returns false. Options fills in both a single path and a page naming
// function, so it serves either kind of format, and Formats picks the ones a test loops over.
// Tests that draw end the driver's scope before they call Finish.
bdt::OutputOptions Options(OutputFormat format, const std::string& base) {
  bdt::OutputOptions o;
  o.format = format;
  o.path = base;
  o.page_path = [base](uint32_t n) { return base + "-" + std::to_string(n + 1); };
  return o;
}

enum class Kind { kEvery, kFilePerPage, kOneOutput };

// The formats of the table of a kind.
std::vector<OutputFormat> Formats(Kind kind = Kind::kEvery) {
  std::vector<OutputFormat> formats;
  for (const bdt::OutputWriter& w : bdt::OutputWriters()) {
    // The flag is compared with the kind: for kOneOutput the right side is false, so formats with
    // file_per_page false are taken.
    if (kind == Kind::kEvery || w.file_per_page == (kind == Kind::kFilePerPage)) {
      formats.push_back(w.format);
    }
  }
  return formats;
}

std::string Name(OutputFormat f) { return std::string(bdt::WriterOf(f).name); }

TEST(OutputOpen, AMissingFolderFailsAtOnceNamingTheFileAndTheRemedy) {
  ScratchDir dir;
  const std::string base = dir.File("no-such-folder/out");
  for (OutputFormat f : Formats()) {
    SCOPED_TRACE(Name(f));
    std::string error;
    EXPECT_EQ(bdt::OpenOutput(Options(f, base), &error), nullptr);
    // Per-page names are this base plus a number, such as out-1, so searching for the base fits
    // both kinds of format.
    EXPECT_NE(error.find(dir.File("no-such-folder/out")), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_NE(error.find("Check that the folder exists"), std::string::npos) << error;
  }
}

TEST(OutputOpen, OptionsThatCannotWorkAreRefused) {
  ScratchDir dir;
  struct Case {
    const char* name;
    OutputFormat format;
    double width, height, dpi;
    bool paths;
    const char* says;
  };
  // A row spoils one thing and keeps the rest usable, so the message has to come from that one.
  // NaN is there because a check such as height <= 0 is false for it. At 4000 dpi a page of 612 by
  // 792 points would be 34,000 by 44,000 pixels.
  const Case cases[] = {
      {"zero width", OutputFormat::kPdf, 0, 792, 150, true, "page size"},
      {"negative height", OutputFormat::kText, 612, -1, 150, true, "page size"},
      {"not a number", OutputFormat::kSvg, 612, std::nan(""), 150, true, "page size"},
      {"no resolution", OutputFormat::kPng, 612, 792, 0, true, "resolution"},
      {"too many pixels", OutputFormat::kPng, 612, 792, 4000, true, "pixels"},
      {"no page names", OutputFormat::kSvg, 612, 792, 150, false, "file names"},
      {"no file name", OutputFormat::kPdf, 612, 792, 150, false, "output file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = Options(c.format, dir.File("out"));
    o.page_width_pt = c.width;
    o.page_height_pt = c.height;
    o.dpi = c.dpi;
    if (!c.paths) {
      o.path.clear();
      o.page_path = nullptr;
    }
    std::string error;
    EXPECT_EQ(bdt::OpenOutput(o, &error), nullptr);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(OutputOpen, AWriteErrorIsReportedByFinish) {
  // /dev/full opens normally and fails writes with a full-disk error, so opening must succeed and
  // the error can come no earlier than the writing.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  for (OutputFormat f : Formats(Kind::kOneOutput)) {
    SCOPED_TRACE(Name(f));
    std::string error;
    auto sink = bdt::OpenOutput(Options(f, "/dev/full"), &error);
    ASSERT_NE(sink, nullptr) << error;
    {
      OutputDriver d(sink.get());
      d.BindFonts();
      d.DrawDocument({u"some text\n", u"more text\n"});
    }
    EXPECT_FALSE(sink->Finish(&error));
    EXPECT_NE(error.find("'/dev/full'"), std::string::npos) << error;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  }
}

TEST(OutputOpen, APageFileThatCannotBeMadeStopsTheOutputAndIsReported) {
  ScratchDir dir;
  for (OutputFormat f : Formats(Kind::kFilePerPage)) {
    SCOPED_TRACE(Name(f));
    auto o = Options(f, dir.File("page"));
    const std::string bad = dir.File("gone/page-2");
    // Pages are numbered from 0 here: the first name is good, the second and third lie in a folder
    // that does not exist. Opening therefore succeeds and the trouble starts at page two.
    o.page_path = [&](uint32_t n) { return n == 0 ? dir.File("page-1") : bad; };
    std::string error;
    auto sink = bdt::OpenOutput(o, &error);
    ASSERT_NE(sink, nullptr) << error;
    {
      OutputDriver d(sink.get());
      d.BindFonts();
      d.DrawDocument({u"one\n", u"two\n", u"three\n"});
    }
    EXPECT_FALSE(sink->Finish(&error));
    EXPECT_NE(error.find(bad), std::string::npos) << error;
    // The page finished before the failure still counts and stays listed; the third page must not
    // be added after it.
    EXPECT_EQ(sink->PagesEmitted(), 1u);
    EXPECT_EQ(sink->Files(), std::vector<std::string>{dir.File("page-1")});
  }
}

TEST(OutputOpen, PerPageOutputWithoutPagesLeavesNoFile) {
  ScratchDir dir;
  for (OutputFormat f : Formats(Kind::kFilePerPage)) {
    SCOPED_TRACE(Name(f));
    std::string error;
    auto sink = bdt::OpenOutput(Options(f, dir.File("p")), &error);
    ASSERT_NE(sink, nullptr) << error;
    EXPECT_TRUE(sink->Finish(&error)) << error;
    EXPECT_EQ(sink->PagesEmitted(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("p-1")));
  }
}

}  // namespace
}  // namespace kxv::test
