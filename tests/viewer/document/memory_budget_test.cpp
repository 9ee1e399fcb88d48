/*
 * Checks the arithmetic that keeps page records and rendering threads within a memory limit. Sizes
 * given as text become bytes, and a limit of 0 becomes a share of the machine's memory. The cost
 * of the page records is then set against the limit to choose a number of threads, or to word the
 * message when the records do not fit. Expected sizes are built from sizeof(PageState), so they
 * follow changes to that type.
 */
#include "viewer/document/memory_budget.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/page_state.h"
#include "viewer/common/error.h"
#include "viewer/output/parallel_render.h"

namespace kxv::viewer {
namespace {

// Units are powers of 1024 and fractions are allowed: 1.5GiB is 3 << 29, or 1,610,612,736 bytes.
// The smallest size taken is 1 MiB, so 1048576 passes and 1048575 throws.
TEST(ParseMemorySize, TakesBytesAndBinaryUnits) {
  const struct {
    const char* text;
    uint64_t bytes;  // 0: refused
  } cases[] = {
      {"512M", 512ull << 20},
      {"4G", 4ull << 30},
      {"1.5GiB", 3ull << 29},
      {"2048k", 2ull << 20},
      {"1T", 1ull << 40},
      {"1048576", 1ull << 20},
      {"64MB", 64ull << 20},
      {"1048575", 0},
      {"0", 0},
      {"", 0},
      {"M", 0},
      {"-4G", 0},
      {"4X", 0},
      {"4GG", 0},
      {"nan", 0},
      {"1e30", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.bytes == 0) {
      EXPECT_THROW(ParseMemorySize(c.text), Error);
    } else {
      EXPECT_EQ(ParseMemorySize(c.text), c.bytes);
    }
  }
}

TEST(MemoryBudget, DefaultsToAQuarterOfTheMachine) {
  // A limit other than 0 comes back unchanged.
  EXPECT_EQ(MemoryBudget(123u << 20), 123u << 20);
  std::ifstream meminfo("/proc/meminfo");
  std::string label;
  uint64_t total_kib = 0;
  meminfo >> label >> total_kib;
  ASSERT_EQ(label, "MemTotal:");
  // The file gives KiB, hence the factor of 1024. The comparison below allows 5% either way.
  const double quarter = static_cast<double>(total_kib) * 1024 / 4;
  EXPECT_NEAR(static_cast<double>(MemoryBudget(0)), quarter, quarter * 0.05);
}

TEST(RecordsDoNotFitMessage, NamesThePagesAndTheMemory) {
  const std::string over = RecordsDoNotFitMessage(104857601, 1ull << 30);
  EXPECT_NE(over.find("104,857,601 pages"), std::string::npos) << over;
  EXPECT_NE(over.find(MemoryText(RecordBytes(104857601))), std::string::npos) << over;
  EXPECT_NE(over.find("--max-memory"), std::string::npos) << over;
  const std::string short_of_memory = RecordsDoNotFitMessage(1000, 1ull << 30);
  EXPECT_NE(short_of_memory.find("not enough memory for the page records of 1,000 pages"),
            std::string::npos)
      << short_of_memory;
}

// Marks take one bit a page in whole 8-byte words: 640 pages need 10 words, or 80 bytes, and 65
// pages need 2 words, or 16 bytes. The first argument counts records held, the second the pages
// the marks must reach.
TEST(ChunkRecordBytes, CountsTheRecordsHeldAndTheMarksReached) {
  EXPECT_EQ(ChunkRecordBytes(0, 0), 0u);
  EXPECT_EQ(ChunkRecordBytes(1, 1), sizeof(PageState) + 8);
  EXPECT_EQ(ChunkRecordBytes(10, 640), 10 * sizeof(PageState) + 80);
  EXPECT_EQ(RecordBytes(65), 65 * sizeof(PageState) + 16);
}

TEST(GroupedNumber, PutsCommasBetweenThousands) {
  const struct {
    uint64_t n;
    const char* text;
  } cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {104857601, "104,857,601"}, {1000000, "1,000,000"}};
  for (const auto& c : cases) EXPECT_EQ(GroupedNumber(c.n), c.text);
}

// 1,000 pages on up to 4 threads of at least 100 pages each; a thread's
// list holds its chunk's records and marks up to the chunk's last page.
TEST(JobsWithinBudget, TakesTheMostThreadsThatFit) {
  std::vector<uint32_t> pages;
  for (uint32_t k = 0; k < 1000; ++k) pages.push_back(k);
  const uint64_t records = RecordBytes(1000);
  const uint64_t image = 10u << 20;
  // Four chunks of 250 pages reach 250, 500, 750 and 1,000 pages.
  const uint64_t four = records + ChunkRecordBytes(250, 250) + ChunkRecordBytes(250, 500) +
                        ChunkRecordBytes(250, 750) + ChunkRecordBytes(250, 1000) + 4 * image;
  // Fewer threads mean longer chunks, so the record bytes have to be worked out anew for each
  // number of threads. Here the marks reach 500 and 1,000 pages, taking 64 and 128 bytes.
  const uint64_t two =
      records + ChunkRecordBytes(500, 500) + ChunkRecordBytes(500, 1000) + 2 * image;
  const struct {
    const char* name;
    uint64_t budget;
    uint64_t per_thread;
    unsigned jobs;
  } cases[] = {
      {"room for all", 1ull << 40, image, 4},       {"exactly four", four, image, 4},
      {"a byte short of four", four - 1, image, 3}, {"exactly two", two, image, 2},
      {"a byte short of two", two - 1, image, 1},   {"room for one", records + image, image, 1},
      {"none beyond the records", records, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer is at least one thread, even when the budget is used up by the records alone.
    EXPECT_EQ(JobsWithinBudget(pages, 4, 100, c.budget, records, c.per_thread), c.jobs);
  }
}

}  // namespace
}  // namespace kxv::viewer
