#include "viewer/output/parallel_render.h"

#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "viewer/common/error.h"
#include "viewer/document/memory_budget.h"

namespace kxv::viewer {

namespace {

constexpr auto kTick = std::chrono::milliseconds(100);

}  // namespace

unsigned DefaultJobs() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may answer 0 when the number is unknown; that becomes 1.
  return std::clamp(n, 1u, kMaxDefaultJobs);
}

unsigned JobsWithinAddressSpace(unsigned jobs) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return jobs;
  // The address space in use, in pages, is the first number of statm.
  uint64_t used_pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
    unsigned long long size = 0;
    if (std::fscanf(statm, "%llu", &size) == 1) used_pages = size;
    std::fclose(statm);
  }
  const uint64_t used = used_pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t cap = limit.rlim_cur;
  // The first thread is this one's work; a second doubles what drawing
  // takes, so half of what is left is kept for it.
  const uint64_t left = cap > used ? (cap - used) / 2 : 0;
  const uint64_t fit = left / kThreadAddressSpace;
  return static_cast<unsigned>(std::clamp<uint64_t>(fit, 1, std::max(jobs, 1u)));
}

std::vector<PageChunk> SplitPages(std::size_t count, unsigned jobs, std::size_t min_pages) {
  std::vector<PageChunk> chunks;
  if (count == 0) return chunks;
  std::size_t n = std::max<std::size_t>(jobs, 1);
  // Rounding down keeps each chunk at min_pages or more: 100 pages with a minimum of 16 allow 6
  // chunks, four of 17 pages and two of 16. A list shorter than the minimum gives 0, raised to 1.
  if (min_pages > 0) n = std::min(n, std::max<std::size_t>(count / min_pages, 1));
  const std::size_t base = count / n;
  const std::size_t longer = count % n;  // the first ones take one more
  std::size_t begin = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t size = base + (i < longer ? 1 : 0);
    chunks.push_back({begin, begin + size});
    begin += size;
  }
  return chunks;
}

unsigned JobsWithinBudget(const std::vector<uint32_t>& pages, unsigned jobs, std::size_t min_pages,
                          uint64_t budget, uint64_t records, uint64_t per_thread) {
  for (unsigned n = jobs; n > 1; --n) {
    const std::vector<PageChunk> chunks = SplitPages(pages.size(), n, min_pages);
    if (chunks.size() < 2) return 1;
    // For 100 pages, a minimum of 16 and 8 jobs, the counts 8 and 7 both give 6 chunks, so the
    // first count judged is 6.
    if (chunks.size() < n) continue;  // the same split as a smaller count gives
    // A thread's list is indexed by page number: it reaches to the last
    // page of its chunk, though only the chunk's records are written.
    uint64_t total = records;
    for (const PageChunk& c : chunks) {
      // The last page number plus one is the length of the list; adding in 64 bits keeps the
      // highest 32-bit number from wrapping to 0.
      total += ChunkRecordBytes(c.end - c.begin, pages[c.end - 1] + uint64_t{1}) + per_thread;
    }
    if (total <= budget) return n;
  }
  return 1;
}

void RunOnThreads(std::size_t count, const ChunkWork& work, const std::function<void()>& tick) {
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::condition_variable ended;
  std::size_t running = count;
  std::exception_ptr first_error;

  std::vector<std::thread> threads;
  threads.reserve(count);
  auto body = [&](std::size_t index) {
    try {
      work(index, stop);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(lock);
      if (!first_error) first_error = std::current_exception();
      stop.store(true);
    }
    const std::lock_guard<std::mutex> hold(lock);
    --running;
    ended.notify_all();
  };
  try {
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back(body, i);
  } catch (...) {
    // A thread that cannot be started: the ones running are stopped and
    // waited for, and the failure is what the user hears of.
    const std::lock_guard<std::mutex> hold(lock);
    if (!first_error) {
      first_error = std::make_exception_ptr(Error(
          fmt::format("cannot start a thread to draw on ({} of {} are running): the system has no "
                      "room for more; give --jobs {} or fewer, or free some memory",
                      threads.size(), count, std::max<std::size_t>(1, threads.size()))));
    }
    running -= count - threads.size();
    stop.store(true);
  }
  {
    std::unique_lock<std::mutex> hold(lock);
    while (running > 0) {
      ended.wait_for(hold, kTick);
      hold.unlock();
      if (tick) tick();
      hold.lock();
    }
  }
  for (std::thread& t : threads) t.join();
  if (tick) tick();
  if (first_error) std::rethrow_exception(first_error);
}

}  // namespace kxv::viewer
