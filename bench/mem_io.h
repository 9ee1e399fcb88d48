// A document in memory behind the host's file functions, for benchmarks.
// Each benchmark file instantiates it with a tag of its own, so that the
// files keep separate documents and positions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kxv::bench {

template <typename Tag>
struct MemIo {
  static inline const std::string* bytes = nullptr;
  static inline uint32_t pos = 0;
  static uint32_t Read(uint16_t, uint32_t count, void* buffer) {
    if (pos >= bytes->size()) return 0;
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(count, bytes->size() - pos));
    std::memcpy(buffer, bytes->data() + pos, n);
    pos += n;
    return n;
  }
  static int32_t Seek(uint16_t, uint32_t position, int32_t) {
    pos = position;
    return 0;
  }
};

}  // namespace kxv::bench
