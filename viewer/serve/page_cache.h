// Drawn pages kept for the next request, up to a number of bytes: the
// least recently used go first. Safe to use from several threads.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kxv::viewer::serve {

class PageCache {
 public:
  explicit PageCache(std::size_t limit_bytes) : limit_(limit_bytes) {}

  // The bytes kept under `key`, or null.
  std::shared_ptr<const std::string> Get(const std::string& key);
  // Keeps `value` under `key`; one larger than the limit is not kept.
  void Put(const std::string& key, std::shared_ptr<const std::string> value);

  std::size_t bytes() const;
  std::size_t limit() const { return limit_; }

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<const std::string> value;
  };
  void Evict();

  const std::size_t limit_;
  mutable std::mutex lock_;
  std::list<Entry> order_;  // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;
};

}  // namespace kxv::viewer::serve
