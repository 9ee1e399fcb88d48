// What kxview does when a document would take more memory than it may.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

// Each form feed ends a page, so n bytes give n pages without text: the page records grow while
// the document stays small.
std::string FormFeeds(std::size_t n) { return std::string(n, '\f'); }

// The records of 200,000 pages at 68 bytes each are 13,600,000 bytes, shown as 13 MiB. Every
// command has to stop at the 4 MiB budget with the same message and nothing on standard output.
TEST(KxviewMemory, RecordsThatPassTheBudgetStopTheScan) {
  TempDir dir;
  WriteFile(dir / "ff.txt", FormFeeds(200'000));  // a page each
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"info", {"info", dir / "ff.txt", "--max-memory", "4M"}},
      {"info --json", {"info", "--json", dir / "ff.txt", "--max-memory", "4M"}},
      {"render", {"render", dir / "ff.txt", "-o", dir / "o.txt", "--max-memory", "4M"}},
      {"search", {"search", dir / "ff.txt", "x", "--from-page", "2", "--max-memory", "4M"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunKxview(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("the page records of 200,000 pages need 13 MiB, more than the "
                           "memory budget of 4 MiB"),
              std::string::npos)
        << run.err;
  }
  // The same file passes with 16 MiB, so it is the budget that stops the runs above and not the
  // number of pages.
  const RunResult enough = RunKxview({"info", dir / "ff.txt", "--max-memory", "16M", "-q"});
  EXPECT_EQ(enough.status, 0) << enough.err;
  // The refused render must have left neither o.txt nor a temporary file.
  EXPECT_EQ(dir.List(), std::vector<std::string>{"ff.txt"});
}

// The 129 MiB image is more than 64M and less than 200M, so the same command fails with the one
// budget and succeeds with the other. After the refusal the folder holds the input alone: no page
// was begun.
TEST(KxviewMemory, APageImageThatCannotFitIsRefusedBeforeDrawing) {
  TempDir dir;
  WriteFile(dir / "in.txt", "one\ftwo\f");
  const RunResult run = RunKxview(
      {"render", dir / "in.txt", "-o", dir / "p.png", "--dpi", "600", "--max-memory", "64M"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("a page at 600 dpi is an image of 129 MiB"), std::string::npos) << run.err;
  EXPECT_EQ(dir.List(), std::vector<std::string>{"in.txt"});
  const RunResult fits = RunKxview({"render", dir / "in.txt", "-o", dir / "p.png", "--dpi", "600",
                                    "--max-memory", "200M", "-q"});
  EXPECT_EQ(fits.status, 0) << fits.err;
}

// The page records are the one thing that may grow with the page count:
// four times the pages may cost at most a few record sizes a page more.
TEST(KxviewMemory, InfoHoldsNothingElsePerPage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed blocks and pads every block; the plain "
                  "build measures this";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer keeps freed blocks and pads every block; the plain "
                  "build measures this";
#endif
#endif
  TempDir dir;
  constexpr std::size_t kFew = 250'000;
  constexpr std::size_t kMany = 4 * kFew;
  WriteFile(dir / "few.txt", FormFeeds(kFew));
  WriteFile(dir / "many.txt", FormFeeds(kMany));
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    // Gives the highest resident memory of one run in KiB. What a run holds whatever the page
    // count is in both figures and drops out when one is subtracted from the other.
    const auto peak = [&](const std::string& name) {
      std::vector<std::string> args = {"info", dir / name, "-q"};
      if (json) args.push_back("--json");
      const RunResult run = RunKxview(args);
      EXPECT_EQ(run.status, 0) << run.err;
      return run.max_rss_kb;
    };
    const long few = peak("few.txt");
    const long many = peak("many.txt");
    // The files differ by 750,000 pages, so each 1024 KiB between the peaks counts as about 1.4
    // bytes a page.
    const double bytes_per_page =
        static_cast<double>(many - few) * 1024 / static_cast<double>(kMany - kFew);
    // A record is 68 bytes; the list may hold up to twice what it needs.
    EXPECT_LT(bytes_per_page, 2.5 * 68) << few << " KiB, then " << many << " KiB";
  }
}

}  // namespace
}  // namespace kxv::test
