// The first scans of the documents a server starts with, made on a few
// threads of their own while the server already answers: each document
// tells its progress meanwhile (ServedDocument::status).
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "viewer/serve/served_document.h"

namespace kxv::viewer::serve {

class ScanQueue {
 public:
  // Scans `documents` (not owned; they outlive the queue) in their order,
  // up to `threads` of them at once.
  ScanQueue(std::vector<ServedDocument*> documents, unsigned threads);
  // Stops the scans under way and those not begun, and waits for their
  // threads.
  ~ScanQueue();
  ScanQueue(const ScanQueue&) = delete;
  ScanQueue& operator=(const ScanQueue&) = delete;

 private:
  void Loop();

  std::vector<ServedDocument*> documents_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> threads_;
};

}  // namespace kxv::viewer::serve
