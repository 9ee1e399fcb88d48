#include "viewer/document/hit_offset.h"

#include <vector>

#include "host/kxvbdt.h"
#include "viewer/document/bdt_context.h"

namespace kxv::viewer {

namespace {

constexpr uint32_t kChunk = 16384;

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

}  // namespace

uint32_t HitStart(const ByteReader& read, uint16_t code_page, uint32_t page_start,
                  uint32_t after_first_unit, bool pattern_starts_high) {
  const ScopedContext context({code_page, 1});
  const HBdt h = context.get();
  std::vector<uint8_t> bytes(kChunk);
  std::vector<char16_t> units(kChunk);
  std::vector<uint32_t> offsets(kChunk);

  // The start of the last character that begins before the reader's
  // position: the hit's first character, unless that position is itself
  // the start of a two-unit character that the hit begins with.
  uint32_t last_before = page_start;
  uint32_t position = page_start;
  bool done = false;
  while (!done && position <= after_first_unit) {
    const uint32_t got = read(position, kChunk, bytes.data());
    if (got == 0) break;
    const uint8_t* in = bytes.data();
    char16_t* out = units.data();
    BDT_PTX_TranslateBytes(h, code_page, &out, units.data() + units.size(), &in, bytes.data() + got,
                           offsets.data(), 0);
    const auto written = static_cast<std::size_t>(out - units.data());
    for (std::size_t i = 0; i < written; ++i) {
      const uint32_t at = position + offsets[i];
      if (at >= after_first_unit) {
        if (at == after_first_unit && pattern_starts_high && IsHigh(units[i])) {
          last_before = at;
        }
        done = true;
        break;
      }
      last_before = at;
    }
    const auto consumed = static_cast<uint32_t>(in - bytes.data());
    // Bytes the file ends in that make no whole character are one U+FFFD
    // to the filter, at their first byte.
    if (!done && got < kChunk && consumed < got && position + consumed < after_first_unit) {
      last_before = position + consumed;
    }
    if (consumed == 0) break;
    position += consumed;
  }
  return last_before;
}

uint32_t PositionAfterUnits(const ByteReader& read, uint16_t code_page, uint32_t start,
                            uint32_t units) {
  const ScopedContext context({code_page, 1});
  const HBdt h = context.get();
  std::vector<uint8_t> bytes(kChunk);
  std::vector<char16_t> out_units(kChunk);
  std::vector<uint32_t> offsets(kChunk);
  uint32_t position = start;
  uint32_t left = units;
  while (left > 0) {
    const uint32_t got = read(position, kChunk, bytes.data());
    if (got == 0) break;
    const uint8_t* in = bytes.data();
    char16_t* out = out_units.data();
    BDT_PTX_TranslateBytes(h, code_page, &out, out_units.data() + out_units.size(), &in,
                           bytes.data() + got, offsets.data(), 0);
    const auto written = static_cast<uint32_t>(out - out_units.data());
    const auto consumed = static_cast<uint32_t>(in - bytes.data());
    if (written > left) {
      position += offsets[left];
      left = 0;
      break;
    }
    left -= written;
    if (consumed == 0) break;
    position += consumed;
  }
  return position;
}

std::optional<char16_t> UnitAt(const ByteReader& read, uint16_t code_page, uint32_t start) {
  const ScopedContext context({code_page, 1});
  const HBdt h = context.get();
  uint8_t bytes[16] = {};
  char16_t units[16] = {};
  uint32_t offsets[16] = {};
  const uint32_t got = read(start, sizeof bytes, bytes);
  const uint8_t* in = bytes;
  char16_t* out = units;
  if (got > 0) {
    BDT_PTX_TranslateBytes(h, code_page, &out, units + 16, &in, bytes + got, offsets, 0);
  }
  if (out == units) return std::nullopt;
  return units[0];
}

namespace {

constexpr char16_t kBackspace = 8;

// Decodes from `start` the units that the overstrike rule needs to read
// `visible` units and the unit behind the last of them, with the byte
// position of each; fewer at the end of the bytes.
struct Decoded {
  std::vector<char16_t> units;
  std::vector<uint32_t> positions;
  uint32_t end = 0;  // where the bytes decoded end
};

Decoded DecodeFrom(const ByteReader& read, uint16_t code_page, uint32_t start, uint32_t visible) {
  const HBdt h = kxv::bdt::CreateContext(nullptr, {code_page, 1});
  std::vector<uint8_t> bytes(kChunk);
  std::vector<char16_t> units(kChunk);
  std::vector<uint32_t> offsets(kChunk);
  Decoded d;
  d.end = start;
  uint32_t counted = 0;
  for (;;) {
    const uint32_t got = read(d.end, kChunk, bytes.data());
    if (got == 0) break;
    const uint8_t* in = bytes.data();
    char16_t* out = units.data();
    BDT_PTX_TranslateBytes(h, code_page, &out, units.data() + units.size(), &in, bytes.data() + got,
                           offsets.data(), 0);
    const auto written = static_cast<std::size_t>(out - units.data());
    for (std::size_t i = 0; i < written; ++i) {
      d.units.push_back(units[i]);
      d.positions.push_back(d.end + offsets[i]);
      if (units[i] != kBackspace) ++counted;
    }
    const auto consumed = static_cast<uint32_t>(in - bytes.data());
    if (consumed == 0) break;
    d.end += consumed;
    // Every unit but a BS may be a visible one: enough once they pass the
    // count twice over (a struck unit and the one it stands for) and one.
    if (counted > 2 * static_cast<uint64_t>(visible) + 1) break;
  }
  kxv::bdt::DestroyContext(h);
  return d;
}

// The index in `d` of the unit the rule reads next from index `i`, past
// the struck units before it; d.units.size() at the end.
std::size_t NextVisible(const Decoded& d, std::size_t i) {
  while (i + 1 < d.units.size() && d.units[i + 1] == kBackspace) i += 2;
  return std::min(i, d.units.size());
}

}  // namespace

std::optional<char16_t> VisibleUnitAt(const ByteReader& read, uint16_t code_page, uint32_t start) {
  const Decoded d = DecodeFrom(read, code_page, start, 1);
  const std::size_t i = NextVisible(d, 0);
  if (i >= d.units.size()) return std::nullopt;
  return d.units[i];
}

uint32_t PositionAfterVisibleUnits(const ByteReader& read, uint16_t code_page, uint32_t start,
                                   uint32_t units) {
  const Decoded d = DecodeFrom(read, code_page, start, units);
  std::size_t i = 0;
  for (uint32_t n = 0; n < units; ++n) {
    i = NextVisible(d, i);
    if (i >= d.units.size()) return d.end;
    ++i;
  }
  return i < d.positions.size() ? d.positions[i] : d.end;
}

}  // namespace kxv::viewer
