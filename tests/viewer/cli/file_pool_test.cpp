#include "viewer/cli/file_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxv::viewer {
namespace {

// What the work of one file does in its worker.
enum class Fate { kDone, kThrows, kKilled, kExits };

struct Case {
  const char* name;
  Fate fate;
  const char* error;  // a part of the file's message; null when done
};

// Every fate among files that are done, so that each failure is followed
// by files that a worker, old or new, still has to take.
const Case kCases[] = {
    {"done", Fate::kDone, nullptr},
    {"a work that throws", Fate::kThrows, "no such printer"},
    {"done after a throw", Fate::kDone, nullptr},
    {"a worker killed", Fate::kKilled, "ended by signal 9"},
    {"done after a kill", Fate::kDone, nullptr},
    {"a worker that exits", Fate::kExits, "ended without an answer"},
    {"done after an exit", Fate::kDone, nullptr},
    {"a second kill", Fate::kKilled, "ended by signal 9"},
    {"done", Fate::kDone, nullptr},
    {"done", Fate::kDone, nullptr},
    {"done", Fate::kDone, nullptr},
    {"done", Fate::kDone, nullptr},
};
constexpr std::size_t kCount = std::size(kCases);

FileDone Work(std::size_t i) {
  switch (kCases[i].fate) {
    case Fate::kThrows:
      throw std::runtime_error("no such printer");
    case Fate::kKilled:
      ::kill(::getpid(), SIGKILL);
      break;
    case Fate::kExits:
      ::_exit(3);
    case Fate::kDone:
      break;
  }
  // The worker's process, to tell how many files each one took.
  return FileDone{0, i + 100, {std::to_string(::getpid())}};
}

TEST(RunFiles, AFileThatBringsItsWorkerDownFailsAloneAndTheOthersGoOn) {
  for (const unsigned jobs : {2u, 3u}) {
    SCOPED_TRACE(jobs);
    std::vector<std::size_t> heard;
    const std::vector<FileOutcome> outcomes =
        RunFiles(kCount, jobs, Work, {},
                 [&heard](std::size_t i, const FileOutcome&) { heard.push_back(i); });
    ASSERT_EQ(outcomes.size(), kCount);
    EXPECT_EQ(std::set<std::size_t>(heard.begin(), heard.end()).size(), kCount);
    EXPECT_EQ(heard.size(), kCount);
    std::set<std::string> processes;
    std::size_t done = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
      SCOPED_TRACE(kCases[i].name);
      const FileOutcome& o = outcomes[i];
      if (kCases[i].error == nullptr) {
        ASSERT_TRUE(o.done) << o.error;
        EXPECT_EQ(o.result.pages, i + 100);
        ASSERT_EQ(o.result.warnings.size(), 1u);
        EXPECT_NE(o.result.warnings[0], std::to_string(::getpid()));
        processes.insert(o.result.warnings[0]);
        ++done;
      } else {
        EXPECT_FALSE(o.done);
        EXPECT_NE(o.error.find(kCases[i].error), std::string::npos) << o.error;
      }
    }
    // Workers take many files: fewer processes than files were done, at
    // most one more than the jobs for each worker that died.
    EXPECT_LT(processes.size(), done);
    EXPECT_LE(processes.size(), jobs + 3);
  }
}

TEST(RunFiles, OneJobRunsEveryFileHereInOrder) {
  std::vector<std::size_t> heard;
  const std::vector<FileOutcome> outcomes = RunFiles(
      3, 1,
      [](std::size_t i) {
        return FileDone{0, i, {std::to_string(::getpid())}};
      },
      {}, [&heard](std::size_t i, const FileOutcome&) { heard.push_back(i); });
  EXPECT_EQ(heard, (std::vector<std::size_t>{0, 1, 2}));
  for (const FileOutcome& o : outcomes) {
    ASSERT_TRUE(o.done);
    EXPECT_EQ(o.result.warnings, std::vector<std::string>{std::to_string(::getpid())});
  }
}

}  // namespace
}  // namespace kxv::viewer
