// Runs a translation the way the tests need it: once, inside an output
// buffer whose units past the end are sentinels, or as a caller does, piece
// by piece with the bytes left over fed again with the next piece.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bdt/include/kxv/translator.h"

namespace kxv::bdt::testing {

struct Decoded {
  uint16_t status = 0;
  std::u16string units;
  std::vector<uint32_t> offsets;  // absolute: from the first byte given
  std::size_t consumed = 0;
};

inline constexpr char16_t kUnitSentinel = 0xBEEF;
inline constexpr uint32_t kOffsetSentinel = 0xDEADBEEF;
inline constexpr std::size_t kSentinels = 16;

// One translation of `bytes` into `room` units. Fails the test when a unit
// or an offset is written at or past the output end, or a cursor moves
// backwards or past its end.
inline Decoded TranslateOnce(uint16_t code_page, std::string_view bytes, std::size_t room) {
  std::vector<char16_t> out(room + kSentinels, kUnitSentinel);
  std::vector<uint32_t> offsets(room + kSentinels, kOffsetSentinel);
  // A copy of its own, so that reading past the input end is caught by the
  // sanitizers.
  std::vector<uint8_t> input(bytes.begin(), bytes.end());
  const uint8_t* in = input.data();
  const uint8_t* const in_end = in + input.size();
  char16_t* cursor = out.data();
  Decoded d;
  d.status = TranslateBytes(code_page, &cursor, out.data() + room, &in, in_end, offsets.data());
  EXPECT_GE(cursor, out.data());
  EXPECT_LE(cursor, out.data() + room);
  EXPECT_GE(in, input.data());
  EXPECT_LE(in, in_end);
  for (std::size_t i = room; i < out.size(); ++i) {
    EXPECT_EQ(out[i], kUnitSentinel) << "unit written past the end at " << i;
    EXPECT_EQ(offsets[i], kOffsetSentinel) << "offset past the end at " << i;
  }
  const std::size_t written = static_cast<std::size_t>(cursor - out.data());
  d.units.assign(out.data(), written);
  d.offsets.assign(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(written));
  d.consumed = static_cast<std::size_t>(in - input.data());
  return d;
}

// As a caller does: `piece` bytes at a time, each piece appended to the
// bytes the translations before left, translated into `room` units per
// call until a call makes no progress, then the next piece.
inline Decoded TranslateInPieces(uint16_t code_page, std::string_view bytes, std::size_t piece,
                                 std::size_t room) {
  Decoded all;
  std::string pending;
  std::size_t fed = 0;
  for (;;) {
    const Decoded d = TranslateOnce(code_page, pending, room);
    const uint32_t base = static_cast<uint32_t>(all.consumed);
    all.units += d.units;
    for (uint32_t o : d.offsets) all.offsets.push_back(base + o);
    pending.erase(0, d.consumed);
    all.consumed += d.consumed;
    if (d.consumed == 0) {
      if (fed == bytes.size()) break;
      const std::size_t n = std::min(piece, bytes.size() - fed);
      pending.append(bytes.substr(fed, n));
      fed += n;
    }
  }
  return all;
}

}  // namespace kxv::bdt::testing
