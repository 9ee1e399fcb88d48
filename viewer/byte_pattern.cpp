#include "viewer/byte_pattern.h"

#include <cstring>
#include <stdexcept>

namespace kxv::viewer {

BytePattern BytePattern::Literal(std::string bytes) {
  if (bytes.empty()) throw std::invalid_argument("an empty byte pattern");
  BytePattern p;
  p.size_ = bytes.size();
  p.literal_ = std::move(bytes);
  return p;
}

BytePattern BytePattern::Classes(const std::vector<ByteSet>& sets) {
  if (sets.empty()) throw std::invalid_argument("an empty byte pattern");
  bool singles = true;
  std::string bytes;
  for (const ByteSet& s : sets) {
    if (s.none()) throw std::invalid_argument("a pattern position admits no byte");
    singles = singles && s.count() == 1;
    if (singles) {
      for (int b = 0; b < 256; ++b) {
        if (s[static_cast<std::size_t>(b)]) bytes.push_back(static_cast<char>(b));
      }
    }
  }
  if (singles) return Literal(std::move(bytes));
  if (sets.size() > kMaxClassPositions) {
    throw std::invalid_argument("a byte pattern of classes longer than 64 positions");
  }
  BytePattern p;
  p.size_ = sets.size();
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const uint64_t bit = uint64_t{1} << (sets.size() - 1 - i);
    for (int b = 0; b < 256; ++b) {
      if (sets[i][static_cast<std::size_t>(b)]) p.masks_[static_cast<std::size_t>(b)] |= bit;
    }
  }
  return p;
}

bool BytePattern::OccursIn(const uint8_t* data, std::size_t n) const {
  if (n < size_) return false;
  if (literal()) return ::memmem(data, n, literal_.data(), literal_.size()) != nullptr;
  // Backward matching of the window's end with the masks as a set of
  // states: the window is read from its last byte back, and the states
  // say which factors of the pattern the bytes read so far can be. When
  // they can be a prefix of it, the next window may begin there; when
  // none remains, no occurrence begins in the window, which is passed over
  // whole or up to the last prefix seen.
  const std::size_t m = size_;
  const uint64_t prefix_bit = uint64_t{1} << (m - 1);
  std::size_t pos = 0;
  while (pos <= n - m) {
    std::size_t j = m;
    std::size_t shift = m;
    uint64_t states = ~uint64_t{0};
    while (states != 0) {
      states &= masks_[data[pos + j - 1]];
      --j;
      if ((states & prefix_bit) != 0) {
        if (j == 0) return true;
        shift = j;
      }
      states <<= 1;
    }
    pos += shift;
  }
  return false;
}

}  // namespace kxv::viewer
