#include "bdt/output/deflate_literals.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace kxv::bdt {

namespace {

constexpr unsigned kEndOfBlock = 256;
constexpr std::size_t kLiterals = 257;  // the bytes and the end of the block
constexpr std::size_t kLengthSymbols = 19;
// Deflate allows 15; 14 lets four codes go into the bit buffer at once.
constexpr unsigned kMostLiteralBits = 14;
constexpr unsigned kMostLengthBits = 7;
// The order the code lengths of the code-length code are sent in.
constexpr uint8_t kLengthOrder[kLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                  11, 4,  12, 3, 13, 2, 14, 1, 15};

// The bits of each byte in the other order.
constexpr std::array<uint8_t, 256> kReversed = [] {
  std::array<uint8_t, 256> r{};
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned k = 0; k < 8; ++k) r[b] |= static_cast<uint8_t>(((b >> k) & 1u) << (7 - k));
  }
  return r;
}();

// A Huffman code of `N` symbols: each symbol's length and its bits, the
// first of them lowest, as the stream sends them.
template <std::size_t N>
struct Code {
  std::array<uint8_t, N> length{};
  std::array<uint16_t, N> bits{};
};

// The code for symbols of frequencies `freq` (0: not used), no length
// above `limit`. At least two symbols get a length, so that the code is
// complete: a lone symbol is coded by one bit beside one never sent.
template <std::size_t N>
Code<N> MakeCode(const std::array<uint32_t, N>& freq, unsigned limit) {
  struct Leaf {
    uint64_t weight;
    uint16_t symbol;
  };
  std::array<Leaf, N> leaves;
  std::size_t n = 0;
  for (std::size_t s = 0; s < N; ++s) {
    if (freq[s] > 0) leaves[n++] = {freq[s], static_cast<uint16_t>(s)};
  }
  for (std::size_t s = 0; n < 2 && s < N; ++s) {
    if (freq[s] == 0) leaves[n++] = {1, static_cast<uint16_t>(s)};
  }
  std::sort(leaves.begin(), leaves.begin() + static_cast<std::ptrdiff_t>(n),
            [](const Leaf& a, const Leaf& b) {
              return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
            });

  // Huffman's tree by two queues, the leaves in order of weight and the
  // nodes as they are made, whose weights come in order too. A node's
  // number is above its children's.
  std::array<uint64_t, 2 * N> weight;
  std::array<uint16_t, 2 * N> parent;
  for (std::size_t k = 0; k < n; ++k) weight[k] = leaves[k].weight;
  std::size_t leaf = 0;
  std::size_t node = n;
  std::size_t made = n;
  const auto lightest = [&] {
    if (leaf < n && (node >= made || weight[leaf] <= weight[node])) return leaf++;
    return node++;
  };
  while (made < 2 * n - 1) {
    const std::size_t a = lightest();
    const std::size_t b = lightest();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<uint16_t>(made);
    ++made;
  }
  std::array<uint16_t, 2 * N> depth;
  depth[made - 1] = 0;
  std::array<uint32_t, 2 * N> count{};  // leaves of each depth
  std::size_t deepest = 0;
  for (std::size_t k = made - 1; k-- > 0;) {
    depth[k] = static_cast<uint16_t>(depth[parent[k]] + 1);
    if (k < n) {
      ++count[depth[k]];
      deepest = std::max<std::size_t>(deepest, depth[k]);
    }
  }

  // Deeper leaves than the limit are lifted as JPEG does (ITU T.81,
  // K.3): two at the bottom become one there and a pair under a shallower
  // leaf, which keeps the code complete.
  for (std::size_t d = deepest; d > limit; --d) {
    while (count[d] > 0) {
      std::size_t j = d - 2;
      while (count[j] == 0) --j;
      count[d] -= 2;
      count[d - 1] += 1;
      count[j + 1] += 2;
      count[j] -= 1;
    }
  }

  // The shortest lengths to the heaviest leaves; then the canonical code
  // (RFC 1951, 3.2.2), its bits reversed to be sent lowest first.
  Code<N> code;
  std::size_t next = n;
  for (unsigned d = 1; d <= limit; ++d) {
    for (uint32_t k = 0; k < count[d]; ++k)
      code.length[leaves[--next].symbol] = static_cast<uint8_t>(d);
  }
  std::array<uint32_t, 16> first{};
  for (unsigned d = 2; d <= limit; ++d) first[d] = (first[d - 1] + count[d - 1]) << 1;
  for (std::size_t s = 0; s < N; ++s) {
    const unsigned d = code.length[s];
    if (d == 0) continue;
    const uint32_t c = first[d]++;
    const uint32_t reversed = static_cast<uint32_t>(kReversed[c & 0xFF]) << 8 | kReversed[c >> 8];
    code.bits[s] = static_cast<uint16_t>(reversed >> (16 - d));
  }
  return code;
}

// Bits into a buffer big enough for them and 8 bytes more, lowest first.
class BitSink {
 public:
  explicit BitSink(char* out) : out_(out) {}
  // At most 56 bits. The whole buffer is stored every time and the bytes
  // it filled are passed, which takes no branch.
  void Put(uint64_t bits, unsigned n) {
    buffer_ |= bits << count_;
    count_ += n;
    for (int i = 0; i < 8; ++i) out_[i] = static_cast<char>(buffer_ >> (8 * i));
    out_ += count_ >> 3;
    buffer_ >>= count_ & ~7u;
    count_ &= 7;
  }
  // The codes of `size` bytes through `code`, four bytes a step: with
  // codes of 14 bits at most, they fill 56. The state is kept in locals,
  // which the stores of bytes cannot alias.
  template <std::size_t N>
  void PutCodes(const unsigned char* bytes, std::size_t size, const Code<N>& code) {
    char* out = out_;
    uint64_t buffer = buffer_;
    unsigned count = count_;
    std::size_t k = 0;
    for (; k + 4 <= size; k += 4) {
      unsigned n = count;
      for (std::size_t j = 0; j < 4; ++j) {
        buffer |= static_cast<uint64_t>(code.bits[bytes[k + j]]) << n;
        n += code.length[bytes[k + j]];
      }
      for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(buffer >> (8 * i));
      out += n >> 3;
      buffer >>= n & ~7u;
      count = n & 7;
    }
    out_ = out;
    buffer_ = buffer;
    count_ = count;
    for (; k < size; ++k) Put(code.bits[bytes[k]], code.length[bytes[k]]);
  }
  // Up to the next whole byte; answers where the bytes end.
  char* Flush() {
    for (; count_ > 0; count_ = count_ > 8 ? count_ - 8 : 0) {
      *out_++ = static_cast<char>(buffer_);
      buffer_ >>= 8;
    }
    return out_;
  }

 private:
  char* out_;
  uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

// The code lengths of the block, one sequence over the literals' and the
// distances', as the code-length alphabet sends them: each symbol with
// the extra bits of a repeat (16: the last length 3 to 6 times; 17, 18:
// zeros 3 to 10 and 11 to 138 times).
struct LengthStep {
  uint8_t symbol;
  uint8_t extra;
};

std::size_t LengthSteps(const uint8_t* lengths, std::size_t total, LengthStep* steps) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < total;) {
    const uint8_t l = lengths[i];
    std::size_t run = 1;
    while (i + run < total && lengths[i + run] == l) ++run;
    i += run;
    if (l == 0) {
      for (; run >= 11; run -= std::min<std::size_t>(run, 138)) {
        steps[n++] = {18, static_cast<uint8_t>(std::min<std::size_t>(run, 138) - 11)};
      }
      if (run >= 3) {
        steps[n++] = {17, static_cast<uint8_t>(run - 3)};
        run = 0;
      }
    } else {
      steps[n++] = {l, 0};
      --run;
      for (; run >= 3; run -= std::min<std::size_t>(run, 6)) {
        steps[n++] = {16, static_cast<uint8_t>(std::min<std::size_t>(run, 6) - 3)};
      }
    }
    for (; run > 0; --run) steps[n++] = {l, 0};
  }
  return n;
}

}  // namespace

void DeflateLiterals(std::string_view in, std::string& out) {
  DeflateLiteralsWithin(in, out, kMostLiteralBits);
}

bool DeflateLiteralsWithin(std::string_view in, std::string& out, double most_bits) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t size = in.size();

  // Four counts a byte, so that a run of one byte does not wait on itself.
  std::array<std::array<uint32_t, 256>, 4> counts{};
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    ++counts[0][bytes[i]];
    ++counts[1][bytes[i + 1]];
    ++counts[2][bytes[i + 2]];
    ++counts[3][bytes[i + 3]];
  }
  for (; i < size; ++i) ++counts[0][bytes[i]];
  std::array<uint32_t, kLiterals> freq{};
  for (std::size_t b = 0; b < 256; ++b) {
    freq[b] = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
  }
  freq[kEndOfBlock] = 1;
  const Code<kLiterals> literals = MakeCode(freq, kMostLiteralBits);
  uint64_t bits = 0;
  for (std::size_t b = 0; b < 256; ++b) bits += uint64_t{freq[b]} * literals.length[b];
  if (static_cast<double>(bits) > most_bits * static_cast<double>(size)) return false;

  // The literals' lengths, then two distance codes of one bit, never
  // used: a block must have one, and old inflaters want two.
  uint8_t lengths[kLiterals + 2];
  std::copy(literals.length.begin(), literals.length.end(), lengths);
  lengths[kLiterals] = lengths[kLiterals + 1] = 1;
  LengthStep steps[kLiterals + 2];
  const std::size_t step_count = LengthSteps(lengths, kLiterals + 2, steps);
  std::array<uint32_t, kLengthSymbols> step_freq{};
  for (std::size_t k = 0; k < step_count; ++k) ++step_freq[steps[k].symbol];
  const Code<kLengthSymbols> length_code = MakeCode(step_freq, kMostLengthBits);
  unsigned sent_lengths = kLengthSymbols;
  while (sent_lengths > 4 && length_code.length[kLengthOrder[sent_lengths - 1]] == 0) {
    --sent_lengths;
  }

  // The header, the lengths and at most 15 bits a byte, the checksum.
  out.resize(2 + 600 + 2 * size + 4 + 8);
  out[0] = 0x78;  // deflate, a window of 32 KB
  out[1] = 0x01;  // the fastest compression; 0x7801 is a multiple of 31
  BitSink sink(out.data() + 2);
  sink.Put(1, 1);  // the last block
  sink.Put(2, 2);  // of dynamic Huffman codes
  sink.Put(kLiterals - 257, 5);
  sink.Put(2 - 1, 5);
  sink.Put(sent_lengths - 4, 4);
  for (unsigned k = 0; k < sent_lengths; ++k) sink.Put(length_code.length[kLengthOrder[k]], 3);
  static constexpr uint8_t kExtraBits[3] = {2, 3, 7};
  for (std::size_t k = 0; k < step_count; ++k) {
    const LengthStep& s = steps[k];
    sink.Put(length_code.bits[s.symbol], length_code.length[s.symbol]);
    if (s.symbol >= 16) sink.Put(s.extra, kExtraBits[s.symbol - 16]);
  }
  sink.PutCodes(bytes, size, literals);
  sink.Put(literals.bits[kEndOfBlock], literals.length[kEndOfBlock]);
  char* end = sink.Flush();
  const uint32_t adler = libdeflate_adler32(1, in.data(), size);
  for (int shift = 24; shift >= 0; shift -= 8) *end++ = static_cast<char>(adler >> shift);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return true;
}

}  // namespace kxv::bdt
