// The documents a server shows, numbered from 1: those it was started
// with, and those an archive's reader opens while it runs. A document,
// once in the list, stays there as long as the list, so that a reference
// to it holds while other requests add more.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "viewer/serve/served_document.h"

namespace kxv::viewer::serve {

class DocumentList {
 public:
  explicit DocumentList(std::vector<std::unique_ptr<ServedDocument>> documents)
      : documents_(std::move(documents)) {}

  uint32_t size() const {
    std::shared_lock lock(mutex_);
    return static_cast<uint32_t>(documents_.size());
  }
  // Document `id` (from 1); null when there is none.
  ServedDocument* Get(uint32_t id) const {
    std::shared_lock lock(mutex_);
    return id >= 1 && id <= documents_.size() ? documents_[id - 1].get() : nullptr;
  }
  // The number of `doc`, 0 when it is not in the list.
  uint32_t IdOf(const ServedDocument* doc) const {
    std::shared_lock lock(mutex_);
    for (std::size_t i = 0; i < documents_.size(); ++i) {
      if (documents_[i].get() == doc) return static_cast<uint32_t>(i + 1);
    }
    return 0;
  }
  // The number of the document of `path`, made with `make` when there is
  // none yet; made once, however many ask at once.
  template <typename Make>
  uint32_t FindOrAdd(const std::string& path, Make make) {
    {
      std::shared_lock lock(mutex_);
      if (const std::optional<uint32_t> id = Find(path)) return *id;
    }
    std::lock_guard adding(adding_);  // one scan at a time, outside the list's lock
    {
      std::shared_lock lock(mutex_);
      if (const std::optional<uint32_t> id = Find(path)) return *id;
    }
    std::unique_ptr<ServedDocument> doc = make();
    std::unique_lock lock(mutex_);
    documents_.push_back(std::move(doc));
    return static_cast<uint32_t>(documents_.size());
  }

 private:
  std::optional<uint32_t> Find(const std::string& path) const {
    for (std::size_t i = 0; i < documents_.size(); ++i) {
      if (documents_[i]->path() == path) return static_cast<uint32_t>(i + 1);
    }
    return std::nullopt;
  }

  mutable std::shared_mutex mutex_;
  std::mutex adding_;
  std::vector<std::unique_ptr<ServedDocument>> documents_;
};

}  // namespace kxv::viewer::serve
