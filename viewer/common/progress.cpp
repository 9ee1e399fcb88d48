/*
 * Collects counts of bytes and pages and redraws one terminal line from them, rate-limited by the
 * clock. Every update goes through MaybeDraw, which decides whether to write; Finish erases what
 * was drawn, and the destructor calls it.
 */
#include "viewer/common/progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>

namespace kxv::viewer {

namespace {

constexpr auto kDelay = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

}  // namespace

// start_ is read from clock_, so clock_ must stay declared before it.
Progress::Progress(std::string label, bool enabled, Clock clock, Writer writer)
    : label_(std::move(label)),
      enabled_(enabled),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      writer_(writer ? std::move(writer) : Writer([](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
      })),
      start_(clock_()) {}

Progress::~Progress() { Finish(); }

bool Progress::Wanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

void Progress::AddBytes(uint64_t bytes) {
  bytes_ += bytes;
  MaybeDraw();
}

void Progress::SetPages(uint32_t done, uint32_t total) {
  done_ = done;
  total_ = total;
  MaybeDraw();
}

std::string Progress::Line() const {
  const double seconds = std::chrono::duration<double>(clock_() - start_).count();
  const double mb_per_s = seconds > 0 ? static_cast<double>(bytes_) / 1e6 / seconds : 0;
  if (total_ == 0) {
    return fmt::format("{} {:.1f} MB  {:.1f} MB/s", label_, static_cast<double>(bytes_) / 1e6,
                       mb_per_s);
  }
  // Widened to 64 bits so the product cannot overflow: 5 of 12 pages give 5 * 24 / 12 = 10 marks
  // and 14 dots. `done_` must not exceed `total_`, or the count of dots turns negative.
  const int filled = static_cast<int>(static_cast<uint64_t>(done_) * kBarWidth / total_);
  return fmt::format("{} [{}{}] {}/{} {}  {:.1f} MB/s", label_,
                     std::string(static_cast<std::size_t>(filled), '#'),
                     std::string(static_cast<std::size_t>(kBarWidth - filled), '.'), done_, total_,
                     unit_, mb_per_s);
}

void Progress::MaybeDraw() {
  if (!enabled_) return;
  const auto now = clock_();
  if (now - start_ < kDelay) return;
  // An update that comes too soon is not drawn, but its counts are kept for the next draw.
  if (shown_ && now - last_draw_ < kRedraw) return;
  last_draw_ = now;
  shown_ = true;
  writer_("\r\x1b[K" + Line());
}

void Progress::Finish() {
  // Clearing shown_ makes a second call, such as the destructor's, write nothing.
  if (!shown_) return;
  shown_ = false;
  writer_("\r\x1b[K");
}

}  // namespace kxv::viewer
