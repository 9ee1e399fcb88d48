/*
 * Shares the documents out among threads through one atomic counter, so each is claimed once and
 * in order, without a lock.
 */
#include "viewer/serve/scan_queue.h"

#include <algorithm>

namespace kxv::viewer::serve {

ScanQueue::ScanQueue(std::vector<ServedDocument*> documents, unsigned threads)
    : documents_(std::move(documents)) {
  const std::size_t n = std::min<std::size_t>(std::max(threads, 1u), documents_.size());
  threads_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) threads_.emplace_back([this] { Loop(); });
}

ScanQueue::~ScanQueue() {
  // All are told before the first join, since Loop still claims the documents not yet begun.
  for (ServedDocument* doc : documents_) doc->StopScan();
  for (std::thread& t : threads_) t.join();
}

void ScanQueue::Loop() {
  for (;;) {
    const std::size_t i = next_.fetch_add(1);
    if (i >= documents_.size()) return;
    documents_[i]->ScanFirst();
  }
}

}  // namespace kxv::viewer::serve
