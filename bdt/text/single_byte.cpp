// Single-byte code pages: a table of 256 units taken once from the
// converter, so that decoding a byte is one lookup.
#include <unicode/ucnv.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "bdt/text/ascii_widen.h"
#include "bdt/text/decoders.h"
#include "bdt/text/mapping_fixes.h"

namespace kxv::bdt {

namespace {

using Table = std::array<char16_t, 256>;

constexpr int kEbcdicNewLine = 0x15;

// Null when the converter cannot be had.
std::unique_ptr<Table> BuildTable(const CodePageInfo& info) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(info.converter, &err);
  if (U_FAILURE(err)) return nullptr;
  // With the stop callback an unmapped byte yields no unit, so it can be
  // told apart; the default substitution would hide it (as U+001A in some
  // converters).
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  auto table = std::make_unique<Table>();
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const char* src = &byte;
    UChar units[4];
    UChar* dst = units;
    err = U_ZERO_ERROR;
    ucnv_reset(cnv);
    ucnv_toUnicode(cnv, &dst, units + 4, &src, &byte + 1, nullptr, true, &err);
    char16_t unit = kReplacement;
    if (U_SUCCESS(err) && dst - units == 1) unit = units[0];
    if (info.graphic_c1 && b >= 0x80 && b <= 0x9F && unit == b) {
      unit = kReplacement;
    }
    if (info.family == CodePageFamily::kEbcdic) {
      // The printer's new line ends a line as its line feed does.
      if (b == kEbcdicNewLine) unit = u'\n';
    } else if (IsControlByte(static_cast<uint8_t>(b))) {
      // IBM tables of the PC code pages exchange 0x1A, 0x1C and 0x7F; the
      // filter reads these bytes as the printer's control codes.
      unit = static_cast<char16_t>(b);
    }
    (*table)[b] = unit;
  }
  ucnv_close(cnv);
  for (const MappingFix& fix : MappingFixesOf(info.number)) {
    if (fix.length == 1) (*table)[fix.bytes[0]] = fix.unit;
  }
  return table;
}

struct LazyTable {
  std::once_flag once;
  std::unique_ptr<Table> table;
};

}  // namespace

const char16_t* SingleByteTable(const CodePageInfo& info) {
  std::size_t count = 0;
  const CodePageInfo* all = CodePageTable(&count);
  // One slot per entry of the code page table, built on first use.
  static std::unique_ptr<LazyTable[]> slots(new LazyTable[count]);
  LazyTable& slot = slots[static_cast<std::size_t>(&info - all)];
  std::call_once(slot.once, [&] { slot.table = BuildTable(info); });
  return slot.table ? slot.table->data() : nullptr;
}

void DecodeSingleByte(DecodeCursor& c, const char16_t* table) {
  std::ptrdiff_t n = c.in_end - c.in;
  if (n > c.Room()) n = c.Room();
  // Local copies: the compiler may then keep the table and the cursors in
  // registers, as the units written cannot alias the bytes read.
  const uint8_t* const in = c.in;
  char16_t* const out = c.out;
  uint32_t* const offsets = c.offsets;
  const uint32_t base = c.Offset(in);
  // Where the table keeps ASCII as it is, ASCII is widened sixteen bytes at
  // a time; a group of sixteen that holds another byte goes through the
  // table.
  bool ascii = true;
  for (int b = 0; b < 0x80 && ascii; ++b) ascii = table[b] == b;
  std::ptrdiff_t i = 0;
  while (i < n) {
    if (ascii) {
      i += WidenAscii(in + i, n - i, out + i, offsets + i, base + static_cast<uint32_t>(i));
    }
    const std::ptrdiff_t group_end = n - i < 16 ? n : i + 16;
    for (std::ptrdiff_t k = i; k < group_end; ++k) out[k] = table[in[k]];
    for (; i < group_end; ++i) offsets[i] = base + static_cast<uint32_t>(i);
  }
  c.in += n;
  c.out += n;
  c.offsets += n;
}

}  // namespace kxv::bdt
