// A progress line on standard error for work that takes a while: pages
// done of the total and the reading speed. It appears only after half a
// second, only on a terminal and never with --quiet, and is erased when
// the work ends, so that nothing of it stays among the command's output.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kxv::viewer {

class Progress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Writer = std::function<void(std::string_view)>;

  // A progress line for `label` ("scanning", "rendering") that shows
  // nothing unless `enabled`. The clock and the writer are for the tests;
  // by default the steady clock and standard error.
  Progress(std::string label, bool enabled, Clock clock = {}, Writer writer = {});
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Whether standard error is a terminal and `quiet` was not asked for.
  static bool Wanted(bool quiet);

  // `bytes` more were read.
  void AddBytes(uint64_t bytes);
  // `done` of `total` pages are finished; a total of 0 shows bytes only.
  void SetPages(uint32_t done, uint32_t total);
  // What the counts count: "pages" unless set.
  void set_unit(std::string unit) { unit_ = std::move(unit); }
  // Erases the line, if one was shown.
  void Finish();

  // The text of the line as it would be shown now.
  std::string Line() const;

 private:
  void MaybeDraw();

  std::string label_;
  bool enabled_;
  Clock clock_;
  Writer writer_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_{};
  bool shown_ = false;
  uint64_t bytes_ = 0;
  uint32_t done_ = 0;
  uint32_t total_ = 0;
  std::string unit_ = "pages";
};

// One progress line for many files, counted in files, and the bytes of
// the files done.
class FilesProgress {
 public:
  FilesProgress(std::string label, std::size_t total, bool quiet)
      : total_(static_cast<uint32_t>(total)), line_(std::move(label), Progress::Wanted(quiet)) {
    line_.set_unit("files");
  }
  // One more file is done, of `bytes`.
  void Done(uint64_t bytes) {
    ++done_;
    line_.AddBytes(bytes);
    Tick();
  }
  void Tick() { line_.SetPages(done_, total_); }

 private:
  uint32_t total_;
  uint32_t done_ = 0;
  Progress line_;
};

}  // namespace kxv::viewer
