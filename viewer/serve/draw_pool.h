// The threads that draw and search. Requests come in on many connection
// threads; the work on documents goes to these few, each with its own
// workers (see ServedDocument::WorkerHere), in the order it was asked for,
// so that many connections share the processors fairly and the workers'
// memory stays that of a few threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace kxv::viewer::serve {

class DrawPool {
 public:
  // Thrown by Run when every thread has a task and `max_waiting` more
  // wait already.
  struct Full {};

  // `max_waiting` 0: as many tasks wait as are given.
  explicit DrawPool(unsigned threads, std::size_t max_waiting = 0);
  ~DrawPool();
  DrawPool(const DrawPool&) = delete;
  DrawPool& operator=(const DrawPool&) = delete;

  // Runs `task` on one of the pool's threads and answers what it answers,
  // or throws what it throws.
  template <typename Task>
  auto Run(Task task) -> std::invoke_result_t<Task> {
    std::packaged_task<std::invoke_result_t<Task>()> job(std::move(task));
    auto result = job.get_future();
    if (!Post([&job] { job(); })) throw Full{};
    return result.get();
  }

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }
  // The tasks being run and those waiting, now.
  std::size_t busy() const;

 private:
  bool Post(std::function<void()> job);
  void Loop();

  const std::size_t max_waiting_;
  mutable std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kxv::viewer::serve
