// A pattern of bytes in which each position admits a set of byte values,
// and the search for it in a buffer.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxv::viewer {

using ByteSet = std::bitset<256>;

class BytePattern {
 public:
  // The most positions a pattern may have when some position admits more
  // than one byte; a pattern of single bytes may be of any length.
  static constexpr std::size_t kMaxClassPositions = 64;

  // A pattern of exactly these bytes.
  static BytePattern Literal(std::string bytes);
  // A pattern whose position i admits the bytes of sets[i]. Throws
  // std::invalid_argument for no set, an empty set, or more than
  // kMaxClassPositions sets of which one admits several bytes.
  static BytePattern Classes(const std::vector<ByteSet>& sets);

  // Bytes in the pattern, at least 1.
  std::size_t size() const { return size_; }
  // Whether every position admits one byte only.
  bool literal() const { return !literal_.empty(); }

  // Whether the pattern occurs somewhere wholly inside data[0, n).
  bool OccursIn(const uint8_t* data, std::size_t n) const { return Find(data, n) != kNone; }
  // Where its first occurrence wholly inside data[0, n) begins, or kNone.
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t Find(const uint8_t* data, std::size_t n) const;

 private:
  BytePattern() = default;

  // A position whose few bytes select the starts worth testing whole.
  struct Anchor {
    std::size_t position = 0;
    std::array<uint8_t, 4> bytes{};
    int count = 0;  // 0: no anchor, every position admits many bytes
  };

  bool Admits(const uint8_t* start) const;
  std::size_t FindByAnchors(const uint8_t* data, std::size_t n) const;
  std::size_t FindByMasks(const uint8_t* data, std::size_t n) const;

  std::size_t size_ = 0;
  std::string literal_;  // empty: searched through the sets
  std::vector<ByteSet> sets_;
  Anchor first_;
  Anchor second_;
  // masks_[b] has bit size_ - 1 - i set when position i admits byte b.
  std::array<uint64_t, 256> masks_{};
};

}  // namespace kxv::viewer
