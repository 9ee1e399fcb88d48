// The code pages the translation offers: their numbers, families and the
// converter each one is built from. Private to bdt/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kxv::bdt {

enum class CodePageFamily : uint8_t {
  kUtf8,
  kUtf16Be,
  kUtf16Le,
  kSingleByte,  // one byte per character: decoded through a 256-entry table
  kMultiByte,   // one to four bytes per character, without shift states
  // One byte per character through a table as kSingleByte, but the bytes
  // below 0x40 are EBCDIC's controls, and its new line (0x15) is read as
  // a line feed as its line feed (0x25) is.
  kEbcdic,
};

struct CodePageInfo {
  uint16_t number;
  CodePageFamily family;
  const char* converter;  // the converter's name; null for the UTF families
  const char* name;       // the name CodePageName answers
  // Bytes 0x80 to 0x9F are graphic characters or nothing in this code page,
  // never the C1 controls: a table entry that maps such a byte to the C1
  // control of the same value marks a byte without a character.
  bool graphic_c1;
};

// The entry for `number`, or null when the number is not in the table.
// Being in the table does not yet mean the converter can be had.
const CodePageInfo* FindCodePage(uint16_t number);
// The whole table, ascending by number.
const CodePageInfo* CodePageTable(std::size_t* count);

}  // namespace kxv::bdt
