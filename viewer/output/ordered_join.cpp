/*
 * Feeds finished parts to a PartJoiner in index order from one worker thread. Ready marks a part
 * and wakes the worker, which adds it, releases its storage and moves on. The first failure ends
 * the loop and is kept for Finish to throw.
 */
#include "viewer/output/ordered_join.h"

#include <unistd.h>

#include "bdt/include/kxv/output_formats.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

// What the part took is given back as soon as it is in the output.
void LetGo(const kxv::bdt::OutputTarget& part) {
  if (part.kind() == kxv::bdt::OutputTarget::Kind::kMemory) {
    std::string().swap(*part.bytes());
  } else if (part.kind() == kxv::bdt::OutputTarget::Kind::kFile) {
    ::unlink(part.name().c_str());
  }
}

}  // namespace

OrderedJoin::OrderedJoin(const kxv::bdt::OutputOptions& output,
                         std::vector<kxv::bdt::OutputTarget> parts, JoinFailure failed)
    : parts_(std::move(parts)),
      message_(std::move(failed)),
      assembled_(kxv::bdt::WriterOf(output.format).join == kxv::bdt::PartJoin::kPdfParts),
      ready_(parts_.size(), 0) {
  std::string error;
  joiner_ = kxv::bdt::PartJoiner::Open(output, &error);
  if (!joiner_) throw Error(error);
  // Started last, as Run uses the joiner and the flags at once.
  thread_ = std::thread([this] { Run(); });
}

OrderedJoin::~OrderedJoin() { Stop(); }

void OrderedJoin::Stop() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    over_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void OrderedJoin::Ready(std::size_t k) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    ready_[k] = 1;
  }
  changed_.notify_all();
}

bool OrderedJoin::failed() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return failed_;
}

void OrderedJoin::Run() {
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      // Parts may finish in any order: if part 1 is ready before part 0, the worker wakes, finds 0
      // missing and sleeps again, then takes both in turn.
      changed_.wait(hold, [&] { return ready_[k] != 0 || over_; });
      if (ready_[k] == 0) return;
    }
    std::string error;
    // Done without the lock, so that Ready and failed need not wait for a join.
    const bool added = joiner_->Add(parts_[k], &error);
    LetGo(parts_[k]);
    if (!added) {
      const std::lock_guard<std::mutex> hold(lock_);
      failed_ = true;
      error_ = assembled_ ? message_(error) : error;
      return;
    }
  }
  const std::lock_guard<std::mutex> hold(lock_);
  joined_ = true;
}

void OrderedJoin::Finish() {
  // Once the thread has ended, its flags and message can be read without the lock.
  if (thread_.joinable()) thread_.join();
  if (failed_) throw Error(error_);
  if (!joined_) throw Error("the output was left incomplete; render it again");
  std::string error;
  if (!joiner_->Finish(&error)) throw Error(error);
}

}  // namespace kxv::viewer
