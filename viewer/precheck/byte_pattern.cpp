#include "viewer/precheck/byte_pattern.h"

#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kxv::viewer {

namespace {

// Where `lit` first occurs in data[0, n), or BytePattern::kNone. Sixteen starts at a time are
// tested on the literal's first and last bytes together, which few starts in text pass, and only
// those are compared whole.
std::size_t FindLiteral(const uint8_t* data, std::size_t n, const std::string& lit) {
  const std::size_t m = lit.size();
  if (m == 1) {
    const void* at = std::memchr(data, lit[0], n);
    return at == nullptr ? BytePattern::kNone
                         : static_cast<std::size_t>(static_cast<const uint8_t*>(at) - data);
  }
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(lit[0]);
  const __m128i last = _mm_set1_epi8(lit[m - 1]);
  for (; n - (m - 1) >= 16 && i <= n - (m - 1) - 16; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m - 1));
    auto starts = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (starts != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(starts));
      if (std::memcmp(data + at + 1, lit.data() + 1, m - 2) == 0) return at;
      starts &= starts - 1;
    }
  }
#endif
  const void* at = ::memmem(data + i, n - i, lit.data(), m);
  return at == nullptr ? BytePattern::kNone
                       : static_cast<std::size_t>(static_cast<const uint8_t*>(at) - data);
}

}  // namespace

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
  p.sets_ = sets;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const uint64_t bit = uint64_t{1} << (sets.size() - 1 - i);
    for (int b = 0; b < 256; ++b) {
      if (sets[i][static_cast<std::size_t>(b)]) p.masks_[static_cast<std::size_t>(b)] |= bit;
    }
  }
  // The two positions that admit the fewest bytes, if they admit few.
  const auto anchor_at = [&](std::size_t position) {
    Anchor a;
    a.position = position;
    for (int b = 0; b < 256; ++b) {
      if (sets[position][static_cast<std::size_t>(b)]) {
        a.bytes[static_cast<std::size_t>(a.count++)] = static_cast<uint8_t>(b);
      }
    }
    return a;
  };
  std::size_t best = 0;
  for (std::size_t i = 1; i < sets.size(); ++i) {
    if (sets[i].count() < sets[best].count()) best = i;
  }
  if (sets[best].count() <= 4) {
    p.first_ = anchor_at(best);
    p.second_ = p.first_;
    std::size_t next = best == 0 ? 1 : 0;
    for (std::size_t i = 0; i < sets.size(); ++i) {
      if (i != best && sets[i].count() < sets[next].count()) next = i;
    }
    if (next < sets.size() && sets[next].count() <= 4) p.second_ = anchor_at(next);
  }
  return p;
}

std::size_t BytePattern::Find(const uint8_t* data, std::size_t n) const {
  if (n < size_) return kNone;
  if (literal()) return FindLiteral(data, n, literal_);
  return first_.count > 0 ? FindByAnchors(data, n) : FindByMasks(data, n);
}

bool BytePattern::Admits(const uint8_t* start) const {
  for (std::size_t i = 0; i < size_; ++i) {
    if (!sets_[i][start[i]]) return false;
  }
  return true;
}

std::size_t BytePattern::FindByAnchors(const uint8_t* data, std::size_t n) const {
  const std::size_t starts_end = n - size_ + 1;  // one past the last start
  std::size_t s = 0;
#if defined(__SSE2__)
  // Sixteen starts at a time are tested on the two anchors' bytes.
  const auto hits = [](const Anchor& a, const uint8_t* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + a.position));
    __m128i any = _mm_setzero_si128();
    for (int k = 0; k < a.count; ++k) {
      const auto byte = static_cast<char>(a.bytes[static_cast<std::size_t>(k)]);
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8(byte)));
    }
    return any;
  };
  for (; s + 16 <= starts_end; s += 16) {
    auto starts = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(hits(first_, data + s), hits(second_, data + s))));
    while (starts != 0) {
      const std::size_t at = s + static_cast<std::size_t>(__builtin_ctz(starts));
      if (Admits(data + at)) return at;
      starts &= starts - 1;
    }
  }
#endif
  for (; s < starts_end; ++s) {
    if (Admits(data + s)) return s;
  }
  return kNone;
}

std::size_t BytePattern::FindByMasks(const uint8_t* data, std::size_t n) const {
  // Backward matching of the window's end with the masks as a set of
  // states: the window is read from its last byte back, and the states
  // say which factors of the pattern the bytes read so far can be. When
  // they can be a prefix of it, the next window may begin there; when
  // none remains, no occurrence begins in the window, which is passed over
  // whole or up to the last prefix seen. Windows go left to right, so the
  // first occurrence met is the first in the data.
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
        if (j == 0) return pos;
        shift = j;
      }
      states <<= 1;
    }
    pos += shift;
  }
  return kNone;
}

}  // namespace kxv::viewer
