#include "viewer/serve/draw_pool.h"

namespace kxv::viewer::serve {

DrawPool::DrawPool(unsigned threads, std::size_t max_waiting) : max_waiting_(max_waiting) {
  const unsigned n = threads == 0 ? 1 : threads;
  for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { Loop(); });
}

DrawPool::~DrawPool() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool DrawPool::Post(std::function<void()> job) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // Counted with those being run, so that a task not yet taken by an idle
    // thread is not counted as waiting.
    if (max_waiting_ != 0 && running_ + jobs_.size() >= threads_.size() + max_waiting_) {
      return false;
    }
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

std::size_t DrawPool::busy() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return running_ + jobs_.size();
}

// The jobs left at the end are still run: their callers wait for them.
void DrawPool::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> hold(lock_);
      ready_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++running_;
    }
    job();
    const std::lock_guard<std::mutex> hold(lock_);
    --running_;
  }
}

}  // namespace kxv::viewer::serve
