// The content streams' compressor: every stream inflates back to its
// bytes, whatever their counts (one value, all of them, counts that would
// make codes longer than deflate allows), and text comes out smaller.
#include "bdt/output/deflate_literals.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kxv::bdt {
namespace {

// `packed` inflated by libdeflate; empty with a failure when it is not a
// whole zlib stream of `size` bytes.
std::string Inflate(const std::string& packed, std::size_t size) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::string out(size + 1, '\0');
  std::size_t got = 0;
  const libdeflate_result r =
      libdeflate_zlib_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &got);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(r, LIBDEFLATE_SUCCESS);
  out.resize(r == LIBDEFLATE_SUCCESS ? got : 0);
  return out;
}

std::string Repeated(char c, std::size_t n) { return std::string(n, c); }

std::string EveryByte() {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// Byte k occurs as often as the k-th Fibonacci number: Huffman's code for
// such counts is as deep as there are bytes, past deflate's 15 bits.
std::string FibonacciCounts(int symbols) {
  std::string s;
  uint64_t a = 1, b = 1;
  for (int k = 0; k < symbols; ++k) {
    s.append(static_cast<std::size_t>(a), static_cast<char>('A' + k));
    const uint64_t next = a + b;
    a = b;
    b = next;
  }
  return s;
}

std::string Noise(std::size_t n) {
  std::string s;
  uint32_t x = 12345;
  for (std::size_t k = 0; k < n; ++k) {
    x = x * 1103515245u + 12345u;
    s.push_back(static_cast<char>(x >> 24));
  }
  return s;
}

std::string ContentText() {
  std::string s = "BT\n/F1 10 Tf\n36 797.89 Td\n(RFC 9999   A Protocol for Records)Tj\n";
  for (int line = 0; line < 60; ++line) {
    s += "(   exchange implementations accept message " + std::to_string(line * 37) + ")'\n";
  }
  return s + "ET\n";
}

TEST(DeflateLiterals, EveryStreamInflatesToItsBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    double most_ratio;  // of the stream's size to the bytes', past its header
  };
  const std::vector<Case> cases = {
      {"nothing", "", 0},
      {"one byte", "a", 0},
      {"one value many times", Repeated(' ', 5000), 0.2},
      {"two values", "abababababbbbbbbbbbbbaaaaa", 0},
      {"every byte value once", EveryByte(), 1.0},
      {"counts that would need 23 bits", FibonacciCounts(24), 0.6},
      {"noise", Noise(100000), 1.01},
      {"a page's text", ContentText(), 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string packed = "left over";
    DeflateLiterals(c.bytes, packed);
    EXPECT_EQ(Inflate(packed, c.bytes.size()), c.bytes);
    if (c.most_ratio > 0) {
      // A header of at most a few hundred bytes, then the codes.
      EXPECT_LE(static_cast<double>(packed.size()), 300 + c.most_ratio * c.bytes.size());
    }
  }
}

TEST(DeflateLiterals, BytesPackedTooLittleAreLeftToTheCaller) {
  struct Case {
    const char* name;
    std::string bytes;
    double most_bits;
    bool coded;
  };
  const std::vector<Case> cases = {
      {"text within 5.2 bits a byte", ContentText(), 5.2, true},
      {"noise past them", Noise(4000), 5.2, false},
      {"noise within 8.5", Noise(4000), 8.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string packed = "left over";
    EXPECT_EQ(DeflateLiteralsWithin(c.bytes, packed, c.most_bits), c.coded);
    if (c.coded) {
      EXPECT_EQ(Inflate(packed, c.bytes.size()), c.bytes);
    } else {
      EXPECT_EQ(packed, "left over");
    }
  }
}

}  // namespace
}  // namespace kxv::bdt
