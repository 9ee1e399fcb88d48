// Work on many files at once: a few worker processes, each taking the
// next file in the order given once it is done with one. A file that
// fails, even one that brings its worker down, does not stop the others:
// that file is reported and a new worker takes the ones after it. Every
// worker keeps its own output files and their cleanup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kxv::viewer {

// What one file's work answers.
struct FileDone {
  int status = 0;
  uint64_t pages = 0;
  std::vector<std::string> warnings;  // each a line of its own
  // The sheets of paper the pages went on, more than the pages when some
  // went on over several.
  uint64_t sheets = 0;
};

// The outcome of one file's work.
struct FileOutcome {
  bool done = false;  // the work ran to its end and answered `result`
  FileDone result;
  std::string error;   // what went wrong, when not done
  double seconds = 0;  // how long the work took, when it ran
};

// Runs `work(i)` for every i below `count`, at most `jobs` at a time, and
// answers the outcome of each. With one job the works run here, one
// after the other; else in at most `jobs` child processes, each running
// works one after another. A work that throws is recorded with the
// exception's message, one whose process dies with the signal that ended
// it; the others go on, in a new process where that one died. `tick` is called here now
// and then while children run; `finished(i, outcome)` here once each has
// ended.
using FileWork = std::function<FileDone(std::size_t index)>;
std::vector<FileOutcome> RunFiles(
    std::size_t count, unsigned jobs, const FileWork& work, const std::function<void()>& tick = {},
    const std::function<void(std::size_t, const FileOutcome&)>& finished = {});

}  // namespace kxv::viewer
