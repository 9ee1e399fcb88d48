// The byte position of a search hit's first character.
//
// When the filter's Search finds a hit, its reader stands just after the
// hit's first UTF-16 unit, and the host learns that position (see
// Document::FindNext). The position of the unit itself is found here by
// decoding the page from its first byte, the way the filter decodes it,
// and taking the character that ends there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace kxv::viewer {

// Reads up to `count` bytes at `position`; answers the count read.
using ByteReader = std::function<uint32_t(uint32_t position, uint32_t count, void* buffer)>;

// `page_start`: where the page's decoding begins (its record's position);
// `after_first_unit`: where the reader stood after the hit's first unit;
// `pattern_starts_high`: the search text begins with a high surrogate, so
// that a hit may begin with a character of two units, whose first unit
// leaves the reader on that character itself. Answers the position of the
// first byte of the hit's first character.
uint32_t HitStart(const ByteReader& read, uint16_t code_page, uint32_t page_start,
                  uint32_t after_first_unit, bool pattern_starts_high);

// The byte position just after `units` UTF-16 units decoded from byte
// `start` in `code_page`; the end of what could be read when the bytes
// end first.
uint32_t PositionAfterUnits(const ByteReader& read, uint16_t code_page, uint32_t start,
                            uint32_t units);

// The first UTF-16 unit decoded from byte `start` in `code_page`, or
// nothing at the end of the bytes.
std::optional<char16_t> UnitAt(const ByteReader& read, uint16_t code_page, uint32_t start);

// As the match rule reads a hit: a unit followed by BS is struck over and
// stands for nothing, so "_ BS w" reads "w" and "W BS W" reads "W".

// The first unit so read from byte `start`, or nothing at the end.
std::optional<char16_t> VisibleUnitAt(const ByteReader& read, uint16_t code_page, uint32_t start);

// The byte position just after `units` units so read from byte `start`,
// their strikes included; the end of the bytes when they end first.
uint32_t PositionAfterVisibleUnits(const ByteReader& read, uint16_t code_page, uint32_t start,
                                   uint32_t units);

}  // namespace kxv::viewer
