// The parts of drawing on threads: how a page list is split, and how the
// threads are run and their first failure reported.
#include "viewer/output/parallel_render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

TEST(SplitPages, ChunksAreContiguousNearlyEqualAndNotTooSmall) {
  struct Case {
    const char* name;
    std::size_t count;
    unsigned jobs;
    std::size_t min_pages;
    std::vector<std::size_t> sizes;
  };
  // The expected number of chunks is the smaller of jobs and count / min_pages, but at least one
  // when there are pages. 300 pages with a minimum of 64 allow 4 chunks of 75, though 64 jobs are
  // given; 1000 pages for 3 jobs leave a remainder of 1, which goes to the first chunk.
  const Case cases[] = {
      {"no pages", 0, 4, 64, {}},
      {"fewer than two chunks' worth", 127, 8, 64, {127}},
      {"exactly two chunks' worth", 128, 8, 64, {64, 64}},
      {"jobs bound the chunks", 1000, 3, 64, {334, 333, 333}},
      {"pages bound the chunks", 300, 64, 64, {75, 75, 75, 75}},
      {"one job", 5000, 1, 64, {5000}},
      {"zero jobs count as one", 500, 0, 64, {500}},
      {"a page each", 5, 8, 1, {1, 1, 1, 1, 1}},
      {"remainder to the first", 11, 4, 1, {3, 3, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PageChunk> chunks = SplitPages(c.count, c.jobs, c.min_pages);
    std::vector<std::size_t> sizes;
    // Holds the end of the chunk before, so a gap or an overlap shows at the chunk where it
    // occurs.
    std::size_t next = 0;
    for (const PageChunk& chunk : chunks) {
      EXPECT_EQ(chunk.begin, next);
      sizes.push_back(chunk.end - chunk.begin);
      next = chunk.end;
    }
    EXPECT_EQ(next, c.count);
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST(RunOnThreads, RunsEveryWorkOnce) {
  // Atomics cannot be moved, so the vector gets its final size here. The tick counter is a plain
  // int, which relies on ticks never running at the same time.
  std::vector<std::atomic<int>> runs(9);
  int ticks = 0;
  RunOnThreads(
      runs.size(), [&](std::size_t i, const std::atomic<bool>&) { runs[i].fetch_add(1); },
      [&] { ++ticks; });
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  EXPECT_GE(ticks, 1) << "the last tick comes after every work has ended";
}

TEST(RunOnThreads, FirstFailureIsThrownAndTheOthersAreStopped) {
  // Every work but one waits for the stop, so only the failure can end it.
  std::atomic<int> stopped{0};
  try {
    RunOnThreads(6,
                 [&](std::size_t i, const std::atomic<bool>& stop) {
                   // The other five spin until stop is set. If a failure did not set it, this test
                   // would hang instead of failing.
                   if (i == 3) throw Error("part 3 failed");
                   while (!stop.load()) std::this_thread::yield();
                   stopped.fetch_add(1);
                 },
                 {});
    FAIL() << "no exception";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "part 3 failed");
  }
  // All 5 are counted as soon as the exception arrives, so every thread must have ended before it
  // is thrown on.
  EXPECT_EQ(stopped.load(), 5);
}

TEST(RunOnThreads, OtherExceptionsKeepTheirType) {
  // The type has to survive the crossing between threads, and an empty tick callback must be
  // accepted.
  EXPECT_THROW(
      RunOnThreads(2, [](std::size_t, const std::atomic<bool>&) { throw std::bad_alloc(); }, {}),
      std::bad_alloc);
}

}  // namespace
}  // namespace kxv::viewer
