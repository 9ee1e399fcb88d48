/*
 * Routes each decoding request to the decoder for its code page's family, and answers which code
 * pages can be decoded. TranslateBytes wraps the caller's pointers in one cursor, which the
 * decoder advances, then hands the new positions back. The queries share one availability test,
 * which uses the same cached tables and converters as decoding.
 */
#include "bdt/include/kxv/translator.h"

#include "bdt/text/code_page_table.h"
#include "bdt/text/decoders.h"

namespace kxv::bdt {

namespace {

bool Available(const CodePageInfo& info) {
  switch (info.family) {
    case CodePageFamily::kUtf8:
    case CodePageFamily::kUtf16Be:
    case CodePageFamily::kUtf16Le:
      return true;
    case CodePageFamily::kSingleByte:
    case CodePageFamily::kEbcdic:
      return SingleByteTable(info) != nullptr;
    case CodePageFamily::kMultiByte:
      return MultiByteAvailable(info);
  }
  return false;
}

}  // namespace

uint16_t TranslateBytes(uint16_t code_page, char16_t** out, const char16_t* out_end,
                        const uint8_t** in, const uint8_t* in_end, uint32_t* offsets) {
  // An empty range may come as two null pointers; one null end is an error.
  if (out == nullptr || in == nullptr || offsets == nullptr ||
      (*out == nullptr) != (out_end == nullptr) || (*in == nullptr) != (in_end == nullptr) ||
      *out > out_end || *in > in_end) {
    return 1;
  }
  const CodePageInfo* info = FindCodePage(code_page);
  if (info == nullptr) return 1;
  // Offsets count from this call's first input byte, so they restart at 0 on every call.
  DecodeCursor c{*in, in_end, *out, out_end, offsets, *in};
  switch (info->family) {
    case CodePageFamily::kUtf8:
      DecodeUtf8(c);
      break;
    case CodePageFamily::kUtf16Be:
      DecodeUtf16(c, true);
      break;
    case CodePageFamily::kUtf16Le:
      DecodeUtf16(c, false);
      break;
    case CodePageFamily::kSingleByte:
    case CodePageFamily::kEbcdic: {
      const char16_t* table = SingleByteTable(*info);
      if (table == nullptr) return 1;
      DecodeSingleByte(c, table);
      break;
    }
    case CodePageFamily::kMultiByte:
      // Fails only before decoding begins, so *in and *out are unchanged.
      if (!DecodeMultiByte(c, *info)) return 1;
      break;
  }
  *in = c.in;
  *out = c.out;
  // Also reached when output is full or input ends inside a character: UTF-8 input ending in E2 82
  // leaves *in at E2.
  return 0;
}

bool IsCodePageOffered(uint16_t code_page) {
  const CodePageInfo* info = FindCodePage(code_page);
  return info != nullptr && Available(*info);
}

// Probing builds every single-byte table and opens this thread's multi-byte converters.
std::vector<uint16_t> OfferedCodePages() {
  std::size_t count = 0;
  const CodePageInfo* all = CodePageTable(&count);
  std::vector<uint16_t> numbers;
  for (std::size_t i = 0; i < count; ++i) {
    if (Available(all[i])) numbers.push_back(all[i].number);
  }
  return numbers;
}

const char* CodePageName(uint16_t code_page) {
  const CodePageInfo* info = FindCodePage(code_page);
  return info != nullptr && Available(*info) ? info->name : nullptr;
}

}  // namespace kxv::bdt
