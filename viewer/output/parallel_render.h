// Drawing the pages of one render on several threads: the page list split
// into contiguous chunks, one thread per chunk, one progress line for all
// of them, and the first failure reported.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kxv::viewer {

// Fewer pages than this are not worth a thread of their own. Measured on
// generated reports of 50 to 800 pages on 15 processors (best of eleven
// runs): with 16, PDF of 100 pages took 25 ms against 32 ms on one thread
// and 33 ms with 64, PDF of 200 pages 34 ms against 53 and 38; text was
// the same with either, and never slower than on one thread.
constexpr std::size_t kMinChunkPages = 16;
// The most threads --jobs takes, and the most the default gives.
constexpr unsigned kMaxJobs = 64;
constexpr unsigned kMaxDefaultJobs = 32;

// The processors of this machine, from 1 to kMaxDefaultJobs.
unsigned DefaultJobs();

// The address space a drawing thread takes beyond the pages' own memory:
// its stack and the heap arena the C library reserves for it.
constexpr uint64_t kThreadAddressSpace = uint64_t{72} << 20;

// The most threads, from `jobs` down to 1, that the process's limit on
// its address space (ulimit -v) leaves room for beside what it already
// holds; `jobs` when there is no limit. Past that limit threads cannot
// start, and the libraries that draw do not survive the memory they are
// refused.
unsigned JobsWithinAddressSpace(unsigned jobs);

struct PageChunk {
  std::size_t begin = 0;  // index into the page list
  std::size_t end = 0;    // one past the last
};

// Splits a list of `count` pages, in its order, into at most `jobs`
// contiguous chunks whose sizes differ by one at most, none of fewer than
// `min_pages` pages unless there is only one. An empty list gives none.
std::vector<PageChunk> SplitPages(std::size_t count, unsigned jobs,
                                  std::size_t min_pages = kMinChunkPages);

// The most threads, from `jobs` down to 1, whose drawing fits `budget`
// bytes: the records of the scan (`records`, always held) and, for each
// thread, the records of its chunk in a list that reaches to the chunk's
// last page, and `per_thread` bytes (a page image). `pages` is in ascending order. 1
// when no more fit; whether one fits is the caller's to check.
unsigned JobsWithinBudget(const std::vector<uint32_t>& pages, unsigned jobs, std::size_t min_pages,
                          uint64_t budget, uint64_t records, uint64_t per_thread);

// What the threads count for the progress line.
struct SharedProgress {
  std::atomic<uint32_t> pages{0};
  std::atomic<uint64_t> bytes{0};
};

// Runs `work(i, stop)` for every i below `count`, each on a thread of its
// own, and waits for all of them, calling `tick` on this thread now and
// then meanwhile. Once a work throws, `stop` reads true, so that the
// others may end early; the first exception thrown is then thrown here.
using ChunkWork = std::function<void(std::size_t index, const std::atomic<bool>& stop)>;
void RunOnThreads(std::size_t count, const ChunkWork& work, const std::function<void()>& tick);

}  // namespace kxv::viewer
