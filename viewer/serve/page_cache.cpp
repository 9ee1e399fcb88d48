/*
 * A list in order of use and an index of iterators into it change together under one lock, while
 * `bytes_` sums key and value sizes.
 */
#include "viewer/serve/page_cache.h"

namespace kxv::viewer::serve {

std::shared_ptr<const std::string> PageCache::Get(const std::string& key) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  // Splicing moves the node itself, so the iterator in `index_` stays valid.
  order_.splice(order_.begin(), order_, it->second);
  return it->second->value;
}

void PageCache::Put(const std::string& key, std::shared_ptr<const std::string> value) {
  if (!value) return;
  const std::size_t size = value->size() + key.size();
  if (size > limit_) return;
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = index_.find(key);
  if (it != index_.end()) {
    bytes_ -= it->second->value->size() + key.size();
    order_.erase(it->second);
    index_.erase(it);
  }
  order_.push_front({key, std::move(value)});
  index_[key] = order_.begin();
  bytes_ += size;
  // With a limit of 100, 60 kept and 50 added make 110, so the oldest go.
  Evict();
}

void PageCache::Evict() {
  while (bytes_ > limit_ && !order_.empty()) {
    const Entry& last = order_.back();
    bytes_ -= last.value->size() + last.key.size();
    // `last` refers into the list node, so this must precede pop_back.
    index_.erase(last.key);
    order_.pop_back();
  }
}

std::size_t PageCache::bytes() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return bytes_;
}

}  // namespace kxv::viewer::serve
