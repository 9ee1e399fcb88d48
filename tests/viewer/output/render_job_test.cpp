// kxv::RenderJob as a program with no command line calls it: the output
// it writes is the one `kxview render` writes, and its failures and
// warnings come back as values.
#include "viewer/output/render_job.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv {
namespace {

using kxv::test::ReadFile;
using kxv::test::RunKxview;
using kxv::test::RunResult;
using kxv::test::Sample;
using kxv::test::TempDir;
using kxv::test::WriteFile;

// The file with the times it was made in (PDF and XMP dates) blanked: the
// job and the command run apart, perhaps not in the same second.
std::string Timeless(const std::string& bytes) {
  // The first form is D: with fourteen digits and Z, as in PDF; the second is the ISO form of XMP,
  // where [0-9:]{8} takes the time with its colons. Static, so the pattern is compiled only once.
  static const std::regex kDates(R"(D:[0-9]{14}Z|[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z)");
  return std::regex_replace(bytes, kDates, "(when)");
}

class RenderJobTest : public ::testing::Test {
 protected:
  // Set in the environment, the filter's path serves the job in this process and is inherited by a
  // command started from it, so both use the same one.
  void SetUp() override { ::setenv("KXV_FILTER", KXV_FILTER_PATH, 1); }
};

TEST_F(RenderJobTest, WritesWhatTheCommandWrites) {
  // Each case states its request twice, as arguments and as options. A change to one needs the
  // same change to the other, or the two outputs differ for that reason alone.
  const struct {
    const char* name;
    const char* format;
    std::vector<std::string> args;  // of the command, to match
    RenderJob::Options options;
  } cases[] = {
      {"text, every page", "txt", {}, {.format = "txt"}},
      {"PDF, some pages, landscape",
       "pdf",
       {"--pages", "2-3", "--landscape"},
       {.format = "pdf", .pages = "2-3", .landscape = true}},
      {"text with a highlight",
       "txt",
       {"--highlight", "Total"},
       {.format = "txt", .highlight = "Total"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string by_job = dir / (std::string("job.") + c.format);
    const std::string by_command = dir / (std::string("command.") + c.format);
    // A copy, since the cases are const. What all cases share is filled in here and matches the
    // fixed arguments given to the command below.
    RenderJob::Options options = c.options;
    options.input = Sample("report.prn");
    options.output = by_job;
    options.name = "report.prn";
    options.paper = "letter";
    viewer::LayoutSettings layout;
    layout.quiet = true;
    const RenderJob::Result r = RenderJob(options, layout).Run();
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GT(r.pages, 0u);
    EXPECT_EQ(r.outputs, std::vector<std::string>{by_job});

    std::vector<std::string> args = {
        "render", Sample("report.prn"), "-o", by_command, "--format", c.format, "--paper",
        "letter"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunKxview(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the dates are blanked, so everything else must agree byte for byte.
    EXPECT_TRUE(Timeless(ReadFile(by_job)) == Timeless(ReadFile(by_command)))
        << "the job's output differs";
    // The command's warnings are the job's, with the program's name.
    std::string said;
    for (const std::string& w : r.warnings) said += "kxview: " + w + "\n";
    // The first line of the command's error output is left out of the comparison. With no newline
    // at all, find gives npos, and npos + 1 wraps to 0, so the whole text is compared.
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), said) << run.err;
  }
}

TEST_F(RenderJobTest, FailuresAreValuesAndLeaveNoOutput) {
  TempDir dir;
  const std::string out = dir / "out.pdf";
  // The cases fail at different points: the format, the input, the page range and the output.
  // Joining the folder with an empty name gives a path to the folder itself.
  const struct {
    const char* name;
    RenderJob::Options options;
    const char* error_begins;
  } cases[] = {
      {"unknown format",
       {.input = Sample("report.prn"), .output = out, .format = "nope"},
       "unknown format 'nope'; use "},
      {"missing input", {.input = dir / "missing.prn", .output = out}, "cannot open '"},
      {"bad page range",
       {.input = Sample("report.prn"), .output = out, .pages = "x"},
       "'x' is not a page"},
      {"output is a folder", {.input = Sample("report.prn"), .output = dir / ""}, "cannot write '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    viewer::LayoutSettings layout;
    layout.quiet = true;
    RenderJob::Result r;
    // Construction and Run are in one statement, so an exception from either fails the test. The
    // result is declared outside to be readable afterwards.
    ASSERT_NO_THROW(r = RenderJob(c.options, layout).Run());
    EXPECT_FALSE(r.ok());
    // Only the beginning is compared, because the rest may hold a list of formats, a temporary
    // path or a system message.
    EXPECT_EQ(r.error.rfind(c.error_begins, 0), 0u) << r.error;
    EXPECT_EQ(r.pages, 0u);
    EXPECT_TRUE(r.outputs.empty());
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(RenderJobTest, WarningsComeBackInsteadOfBeingPrinted) {
  TempDir dir;
  const std::string path = dir / "broken.txt";
  // 0x81 and 0x8D have no character in windows-1252.
  WriteFile(path, "one \x81 two \x8D\nthree\n");
  // The name in warn_as is what the warning has to show in place of the temporary path, which
  // makes the exact comparison below possible.
  RenderJob::Options options{.input = path, .output = dir / "out.txt", .warn_as = "broken.txt"};
  viewer::LayoutSettings layout;
  // The code page is given so that the result does not hang on detection, which might choose one
  // where these bytes have characters.
  layout.code_page = 1252;
  layout.quiet = true;
  const RenderJob::Result r = RenderJob(options, layout).Run();
  // Bytes that cannot be decoded are a warning and not a failure: the job still succeeds.
  ASSERT_TRUE(r.ok()) << r.error;
  // Both bad bytes, though apart in the text, are counted in a single warning.
  EXPECT_EQ(r.warnings,
            std::vector<std::string>{
                "'broken.txt': 2 characters could not be decoded in windows-1252 and show as "
                "U+FFFD; if the text looks wrong, give its code page with --code-page (see "
                "'kxview --list-code-pages')"});
}

}  // namespace
}  // namespace kxv
