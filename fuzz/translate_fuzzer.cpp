// Fuzz target: BDT_PTX_TranslateBytes alone. For arbitrary bytes in any
// offered code page, a caller that receives the bytes in pieces and
// carries what a call left unconsumed forward into the next call must
// get the same units, with the same byte offsets, as one translation of
// the whole; and no call may write past the output end it was given or
// read outside the input it was given, whatever the output capacity.
//
// Input layout:
//   byte 0   code page: index into the offered ones; 255 picks a number
//            that is not offered (bytes 3 and 4 give it)
//   byte 1   output capacity of the split caller: 0 roomy, else 1 to 15
//   byte 2   number of piece boundaries (low four bits)
//   then     one byte per boundary: the length of that piece
//   rest     the bytes to translate, at most 4096

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "bdt/include/kxv/translator.h"
#include "fuzz/property.h"
#include "host/kxvbdt.h"

namespace {

constexpr std::size_t kMaxBytes = 4096;
constexpr std::size_t kGuardUnits = 8;
constexpr char16_t kUnitSentinel = 0xBEEF;
constexpr uint32_t kOffsetSentinel = 0xA5A5A5A5u;

using kxv::fuzz::Check;
using kxv::fuzz::Fail;

HBdt Context() {
  static HBdt h = kxv::bdt::CreateContext(nullptr);
  return h;
}

struct Translation {
  std::u16string units;
  std::vector<uint32_t> offsets;  // from the first byte of the whole input
  std::size_t consumed = 0;
};

// One call over exactly [from, to) of `bytes`, with exactly `capacity`
// units of output: the input is copied to a buffer of its own size and
// the output is followed by guard units, so that the sanitizer or the
// guards see any access outside what the call was given. Appends what the
// call wrote to `t`; answers the number of bytes consumed.
std::size_t TranslateOnce(uint16_t code_page, const std::vector<uint8_t>& bytes, std::size_t from,
                          std::size_t to, std::size_t capacity, Translation& t) {
  std::vector<uint8_t> input(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                             bytes.begin() + static_cast<std::ptrdiff_t>(to));
  const uint8_t* in = input.data();
  const uint8_t* const in_begin = in;
  const uint8_t* const in_end = in + input.size();
  std::vector<char16_t> out(capacity + kGuardUnits, kUnitSentinel);
  std::vector<uint32_t> offsets(capacity + kGuardUnits, kOffsetSentinel);
  char16_t* cursor = out.data();
  char16_t* const out_end = out.data() + capacity;

  uint16_t status = BDT_PTX_TranslateBytes(Context(), code_page, &cursor, out_end, &in, in_end,
                                           offsets.data(), 0);
  Check(status == 0, "an offered code page translates", "code page " + std::to_string(code_page));
  Check(in >= in_begin && in <= in_end, "the input cursor stays in its input");
  Check(cursor >= out.data() && cursor <= out_end, "the output cursor stays before the output end");
  for (std::size_t i = capacity; i < out.size(); ++i) {
    Check(out[i] == kUnitSentinel, "no unit is written past the output end",
          "capacity " + std::to_string(capacity));
    Check(offsets[i] == kOffsetSentinel, "no offset is written past the output end",
          "capacity " + std::to_string(capacity));
  }
  const auto consumed = static_cast<std::size_t>(in - in_begin);
  const auto written = static_cast<std::size_t>(cursor - out.data());
  Check(written == 0 || consumed > 0, "units come from consumed bytes");
  for (std::size_t i = 0; i < written; ++i) {
    Check(offsets[i] < consumed, "each unit's offset lies in the consumed bytes",
          "unit " + std::to_string(i) + " offset " + std::to_string(offsets[i]) + " of " +
              std::to_string(consumed));
    Check(i == 0 || offsets[i] >= offsets[i - 1], "offsets never go back");
    bool high = out[i] >= 0xD800 && out[i] <= 0xDBFF;
    if (high && i + 1 < written && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) {
      Check(offsets[i + 1] == offsets[i],
            "both units of a surrogate pair carry their character's offset");
    }
    t.units.push_back(out[i]);
    t.offsets.push_back(static_cast<uint32_t>(from + offsets[i]));
  }
  t.consumed += consumed;
  return consumed;
}

Translation Whole(uint16_t code_page, const std::vector<uint8_t>& bytes) {
  Translation t;
  const std::size_t roomy = 2 * bytes.size() + 2;
  while (t.consumed < bytes.size()) {
    if (TranslateOnce(code_page, bytes, t.consumed, bytes.size(), roomy, t) == 0) {
      break;
    }
  }
  return t;
}

// The caller that gets its bytes in pieces: it translates what it has,
// keeps what a call left, and takes in the next piece only when a call
// makes no progress. A capacity too small for the next character is
// doubled, as a caller with a full output would empty it and go on.
Translation Split(uint16_t code_page, const std::vector<uint8_t>& bytes,
                  const std::vector<std::size_t>& ends, std::size_t capacity) {
  Translation t;
  const std::size_t roomy = 2 * bytes.size() + 2;
  std::size_t next_end = 0;
  std::size_t available = ends.empty() ? bytes.size() : ends[0];
  while (true) {
    std::size_t consumed = TranslateOnce(code_page, bytes, t.consumed, available, capacity, t);
    if (consumed > 0) continue;
    if (available < bytes.size()) {
      ++next_end;
      available = next_end < ends.size() ? ends[next_end] : bytes.size();
    } else if (capacity < roomy) {
      capacity = std::min(roomy, capacity * 2);
    } else {
      break;
    }
  }
  return t;
}

std::string Show(const Translation& t, std::size_t at) {
  std::string s;
  for (std::size_t i = at; i < t.units.size() && i < at + 6; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %04X@%u", static_cast<unsigned>(t.units[i]),
                  static_cast<unsigned>(t.offsets[i]));
    s += buf;
  }
  return s;
}

void CheckUnofferedCodePage(uint16_t code_page, const std::vector<uint8_t>& bytes) {
  if (kxv::bdt::IsCodePageOffered(code_page) || code_page == 0) return;
  std::vector<uint8_t> input = bytes;
  const uint8_t* in = input.data();
  char16_t out[4] = {kUnitSentinel, kUnitSentinel, kUnitSentinel, kUnitSentinel};
  uint32_t offsets[4] = {};
  char16_t* cursor = out;
  uint16_t status = BDT_PTX_TranslateBytes(Context(), code_page, &cursor, out + 4, &in,
                                           input.data() + input.size(), offsets, 0);
  Check(status == 1, "a code page that is not offered answers 1",
        "code page " + std::to_string(code_page));
  Check(in == input.data() && cursor == out && out[0] == kUnitSentinel,
        "a code page that is not offered consumes and writes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::vector<uint16_t> offered = kxv::bdt::OfferedCodePages();
  if (offered.empty() || size < 3) return 0;
  std::size_t pos = 3;
  const std::size_t pieces = data[2] & 15;
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < pieces && pos < size; ++i) lengths.push_back(data[pos++]);
  std::vector<uint8_t> bytes(data + pos, data + std::min(size, pos + kMaxBytes));

  if (data[0] == 255) {
    uint16_t other = static_cast<uint16_t>(data[1] | (data[2] << 8));
    CheckUnofferedCodePage(other, bytes);
    return 0;
  }
  const uint16_t code_page = offered[data[0] % offered.size()];
  std::vector<std::size_t> ends;
  std::size_t end = 0;
  for (std::size_t len : lengths) {
    end += len;
    if (end >= bytes.size()) break;
    ends.push_back(end);
  }
  const std::size_t capacity = (data[1] & 15) == 0 ? 2 * bytes.size() + 2 : (data[1] & 15);

  Translation whole = Whole(code_page, bytes);
  Translation split = Split(code_page, bytes, ends, capacity);
  // The longest character of any offered code page, or a shift sequence
  // of a stateful one, is shorter than eight bytes.
  Check(bytes.size() - whole.consumed < 8,
        "one translation leaves at most an incomplete last character",
        "code page " + std::to_string(code_page) + ": " +
            std::to_string(bytes.size() - whole.consumed) + " bytes left");
  if (split.units != whole.units || split.offsets != whole.offsets ||
      split.consumed != whole.consumed) {
    std::size_t i = 0;
    while (i < whole.units.size() && i < split.units.size() && whole.units[i] == split.units[i] &&
           whole.offsets[i] == split.offsets[i]) {
      ++i;
    }
    Fail("pieces translate as the whole does",
         "code page " + std::to_string(code_page) + ", capacity " + std::to_string(capacity) +
             ", " + std::to_string(ends.size()) + " boundaries; first difference at unit " +
             std::to_string(i) + "\n  whole:" + Show(whole, i) + " (consumed " +
             std::to_string(whole.consumed) + ")\n  split:" + Show(split, i) + " (consumed " +
             std::to_string(split.consumed) + ")");
  }
  return 0;
}
