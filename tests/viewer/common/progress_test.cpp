/*
 * Tests when the progress line is drawn, what it says and how it is erased. Each test moves the
 * clock in Fake by hand, reports pages or bytes, and then looks at the text gathered in `written`,
 * so no real time passes.
 */
#include "viewer/common/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace kxv::viewer {
namespace {

using namespace std::chrono_literals;

// A progress line with a clock the test moves and a writer it reads.
struct Fake {
  std::chrono::steady_clock::time_point now{};
  std::string written;
  // Both callbacks hold `this`, so the Fake must stay in place and outlive the Progress; the tests
  // declare it first.
  Progress Make(bool enabled) {
    return Progress(
        "rendering", enabled, [this] { return now; },
        [this](std::string_view text) { written += text; });
  }
};

TEST(Progress, StaysSilentForTheFirstHalfSecond) {
  Fake fake;
  Progress p = fake.Make(true);
  fake.now += 400ms;
  p.SetPages(1, 4);
  p.AddBytes(1000);
  EXPECT_EQ(fake.written, "");
  p.Finish();
  EXPECT_EQ(fake.written, "");  // nothing shown, so nothing to erase
}

TEST(Progress, ShowsPagesAndSpeedThenErasesItself) {
  Fake fake;
  Progress p = fake.Make(true);
  fake.now += 1900ms;
  p.AddBytes(3'000'000);
  fake.now += 100ms;
  p.SetPages(1, 4);
  // 3,000,000 bytes over 1.9 + 0.1 seconds give 1.5 MB/s, and page 1 of 4 fills 6 of the 24 cells.
  EXPECT_NE(fake.written.find("rendering [######..................] 1/4 pages  1.5 MB/s"),
            std::string::npos)
      << fake.written;
  fake.written.clear();
  p.Finish();
  EXPECT_EQ(fake.written, "\r\x1b[K");
}

TEST(Progress, RedrawsAtMostTenTimesASecond) {
  Fake fake;
  Progress p = fake.Make(true);
  fake.now += 1s;
  p.SetPages(1, 100);
  const std::size_t after_first = fake.written.size();
  fake.now += 50ms;
  p.SetPages(2, 100);
  EXPECT_EQ(fake.written.size(), after_first);
  // 50 + 60 = 110 ms since the last draw, past the 100 ms gap, so page 3 is drawn although page 2
  // was skipped.
  fake.now += 60ms;
  p.SetPages(3, 100);
  EXPECT_GT(fake.written.size(), after_first);
  EXPECT_NE(fake.written.find("3/100 pages"), std::string::npos);
}

TEST(Progress, WithoutPagesShowsTheBytesRead) {
  Fake fake;
  Progress p = fake.Make(true);
  fake.now += 1s;
  p.AddBytes(2'500'000);
  EXPECT_NE(fake.written.find("rendering 2.5 MB  2.5 MB/s"), std::string::npos) << fake.written;
}

TEST(Progress, ShowsNothingWhenNotEnabled) {
  Fake fake;
  Progress p = fake.Make(false);
  fake.now += 5s;
  p.SetPages(3, 4);
  p.Finish();
  EXPECT_EQ(fake.written, "");
}

}  // namespace
}  // namespace kxv::viewer
