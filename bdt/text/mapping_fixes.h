// Mappings in which ICU's converter data differ from the code page's own
// table as its vendor publishes it. The decoders take these entries over
// the converter's answer. Private to bdt/.
#pragma once

#include <cstdint>
#include <span>

namespace kxv::bdt {

struct MappingFix {
  uint16_t code_page;
  uint8_t length;  // bytes of the sequence: 1 or 2
  uint8_t bytes[2];
  char16_t unit;  // U+FFFD: the sequence has no character
};

// The entries of `code_page`; empty for most.
std::span<const MappingFix> MappingFixesOf(uint16_t code_page);

// The fixed unit of the character of `length` bytes at `bytes`, or `unit`
// when no entry names it.
inline char16_t FixedUnit(std::span<const MappingFix> fixes, const uint8_t* bytes,
                          std::ptrdiff_t length, char16_t unit) {
  for (const MappingFix& f : fixes) {
    if (f.length == length && bytes[0] == f.bytes[0] && (length == 1 || bytes[1] == f.bytes[1])) {
      return f.unit;
    }
  }
  return unit;
}

}  // namespace kxv::bdt
