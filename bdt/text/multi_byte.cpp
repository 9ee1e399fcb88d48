// Multi-byte code pages (Shift_JIS, GBK, UHC, Big5, EUC, GB18030) through
// ICU converters with per-unit source offsets.
//
// Control bytes never belong to a multi-byte character in these code pages,
// so the input is cut at them: each run between control bytes goes to the
// converter alone, and each control byte is written as itself. A lead byte
// followed by a control byte is thus an invalid sequence, whatever the
// converter's tables would make of the pair.
#include <unicode/ucnv.h>

#include <cstring>
#include <memory>
#include <span>

#include "bdt/text/decoders.h"
#include "bdt/text/mapping_fixes.h"

namespace kxv::bdt {

namespace {

// Bytes handed to the converter in one call; bounds the stack buffers.
constexpr std::ptrdiff_t kChunkBytes = 1024;
// A byte yields at most two units; the rest is margin.
constexpr std::ptrdiff_t kChunkUnits = 2 * kChunkBytes + 8;

struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterClose>;

ConverterPtr Open(const CodePageInfo& info) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr cnv(ucnv_open(info.converter, &err));
  if (U_FAILURE(err)) return nullptr;
  // Errors come back to the loop below, which writes U+FFFD itself: the
  // converters' own substitute is U+001A for some code pages.
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  return U_SUCCESS(err) ? std::move(cnv) : nullptr;
}

// Converters are not safe to share between threads: each thread keeps its
// own, one per entry of the code page table, opened on first use.
UConverter* ConverterFor(const CodePageInfo& info) {
  std::size_t count = 0;
  const CodePageInfo* all = CodePageTable(&count);
  thread_local std::unique_ptr<ConverterPtr[]> cache(new ConverterPtr[count]);
  ConverterPtr& slot = cache[static_cast<std::size_t>(&info - all)];
  if (!slot) slot = Open(info);
  return slot.get();
}

bool IsConversionError(UErrorCode err) {
  return err == U_INVALID_CHAR_FOUND || err == U_ILLEGAL_CHAR_FOUND ||
         err == U_TRUNCATED_CHAR_FOUND;
}

enum class RunEnd { kDone, kOutputFull, kIncomplete };

// A complete four-byte sequence of GB18030: its second and fourth bytes
// are digits. The other multi-byte code pages have no four-byte sequence.
bool IsFourByteSequence(const uint8_t* p, const uint8_t* end) {
  const auto lead = [](uint8_t b) { return b >= 0x81 && b <= 0xFE; };
  const auto digit = [](uint8_t b) { return b >= 0x30 && b <= 0x39; };
  return end - p == 4 && lead(p[0]) && digit(p[1]) && lead(p[2]) && digit(p[3]);
}

// Converts [c.in, run_end), which holds no control byte. With `flush` the
// run is complete and a cut character at its end is invalid; without it a
// cut character is left unconsumed and kIncomplete answered.
RunEnd ConvertRun(DecodeCursor& c, const uint8_t* run_end, bool flush, UConverter* cnv,
                  const CodePageInfo& info, std::span<const MappingFix> fixes) {
  UChar units[kChunkUnits];
  int32_t unit_offsets[kChunkUnits];
  while (c.in < run_end) {
    ucnv_reset(cnv);
    const uint8_t* const start = c.in;
    const char* src = reinterpret_cast<const char*>(start);
    UChar* dst = units;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &dst, units + kChunkUnits, &src, reinterpret_cast<const char*>(run_end),
                   unit_offsets, static_cast<UBool>(flush), &err);
    const uint8_t* const stop = reinterpret_cast<const uint8_t*>(src);
    int32_t produced = static_cast<int32_t>(dst - units);
    const int32_t converted = produced;
    // On overflow the last character may be split between this buffer and
    // the converter's; it is dropped and converted again next time round.
    const uint8_t* resume = stop;
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      int32_t last = produced - 1;
      while (last > 0 && unit_offsets[last - 1] == unit_offsets[last]) --last;
      resume = start + unit_offsets[last];
      produced = last;
    }
    // Copies whole characters only: the units of one character share an
    // offset.
    for (int32_t i = 0; i < produced;) {
      int32_t j = i + 1;
      while (j < produced && unit_offsets[j] == unit_offsets[i]) ++j;
      const uint8_t* from = start + unit_offsets[i];
      if (c.Room() < j - i) {
        c.in = from;
        return RunEnd::kOutputFull;
      }
      if (!fixes.empty() && j == i + 1) {
        const uint8_t* to = j < converted ? start + unit_offsets[j] : stop;
        units[i] = FixedUnit(fixes, from, to - from, units[i]);
      }
      for (; i < j; ++i) {
        char16_t u = units[i];
        if (info.graphic_c1 && u >= 0x80 && u <= 0x9F) u = kReplacement;
        c.Put(u, from);
      }
    }
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      c.in = resume;
      continue;
    }
    if (IsConversionError(err)) {
      char bad[32];
      int8_t bad_length = sizeof bad;
      UErrorCode e = U_ZERO_ERROR;
      ucnv_getInvalidChars(cnv, bad, &bad_length, &e);
      const uint8_t* bad_start = stop - (U_SUCCESS(e) ? bad_length : 0);
      if (bad_start == stop) bad_start = stop - 1;
      if (c.Room() < 1) {
        c.in = bad_start;
        return RunEnd::kOutputFull;
      }
      c.Put(kReplacement, bad_start);
      // A lead byte followed by an ASCII byte that makes no character with
      // it: the converter takes the pair as one unmapped character, but the
      // ASCII byte is text of its own (a stray lead byte must not eat the
      // letter after it). Decoding goes on at that byte. A whole four-byte
      // sequence without a character is one character, digits and all.
      const uint8_t* resume_at = stop;
      if (!IsFourByteSequence(bad_start, stop)) {
        for (const uint8_t* p = bad_start + 1; p < stop; ++p) {
          if (*p < 0x80) {
            resume_at = p;
            break;
          }
        }
      }
      c.in = resume_at;
      continue;
    }
    if (U_FAILURE(err)) {
      // Not expected from a converter in working order; the rest of the run
      // is reported as one invalid sequence rather than looping on it.
      if (c.Room() < 1) {
        c.in = stop;
        return RunEnd::kOutputFull;
      }
      c.Put(kReplacement, stop);
      c.in = run_end;
      return RunEnd::kDone;
    }
    UErrorCode e = U_ZERO_ERROR;
    const int32_t pending = flush ? 0 : ucnv_toUCountPending(cnv, &e);
    c.in = stop - (U_SUCCESS(e) && pending > 0 ? pending : 0);
    return c.in < run_end ? RunEnd::kIncomplete : RunEnd::kDone;
  }
  return RunEnd::kDone;
}

}  // namespace

bool MultiByteAvailable(const CodePageInfo& info) { return ConverterFor(info) != nullptr; }

bool DecodeMultiByte(DecodeCursor& c, const CodePageInfo& info) {
  UConverter* cnv = ConverterFor(info);
  if (cnv == nullptr) return false;
  const std::span<const MappingFix> fixes = MappingFixesOf(info.number);
  while (c.in < c.in_end && c.out < c.out_end) {
    if (IsControlByte(*c.in)) {
      c.Put(*c.in, c.in);
      ++c.in;
      continue;
    }
    const uint8_t* run_end = c.in;
    const uint8_t* const limit = c.in_end - c.in > kChunkBytes ? c.in + kChunkBytes : c.in_end;
    while (run_end < limit && !IsControlByte(*run_end)) ++run_end;
    // A run cut by the chunk limit goes on in the input: its cut character
    // is converted whole by the next run.
    const bool complete = run_end < limit || limit == c.in_end;
    const bool at_input_end = run_end == c.in_end;
    const RunEnd result = ConvertRun(c, run_end, complete && !at_input_end, cnv, info, fixes);
    if (result == RunEnd::kOutputFull) return true;
    if (result == RunEnd::kIncomplete && at_input_end) return true;
  }
  return true;
}

}  // namespace kxv::bdt
