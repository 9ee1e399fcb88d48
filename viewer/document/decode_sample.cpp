#include "viewer/document/decode_sample.h"

#include <algorithm>
#include <vector>

#include "bdt/include/kxv/translator.h"

namespace kxv::viewer {

std::u16string DecodeSample(uint16_t code_page, std::string_view bytes) {
  std::u16string out;
  // Rarely more units than bytes: the text is not copied as it grows.
  out.reserve(bytes.size());
  // A sample of a few bytes (a check of what two bytes decode to) needs
  // no more room than it has bytes, and zeroing a piece's worth of room
  // would cost more than its decoding.
  const std::size_t piece = std::min<std::size_t>(16384, bytes.size() + 64);
  std::vector<char16_t> units(piece);
  std::vector<uint32_t> offsets(piece);
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = in + bytes.size();
  while (in != end) {
    const uint8_t* const piece_end = in + std::min<std::size_t>(piece, end - in);
    char16_t* o = units.data();
    const uint8_t* before = in;
    if (kxv::bdt::TranslateBytes(code_page, &o, units.data() + piece, &in, piece_end,
                                 offsets.data()) != 0) {
      break;
    }
    out.append(units.data(), o);
    if (in == before) {
      // A character cut by the piece's end: the next piece begins with it,
      // unless this was the last.
      if (piece_end == end) break;
      const uint8_t* const longer_end = std::min(end, in + 2 * piece);
      o = units.data();
      if (kxv::bdt::TranslateBytes(code_page, &o, units.data() + piece, &in, longer_end,
                                   offsets.data()) != 0 ||
          in == before) {
        break;
      }
      out.append(units.data(), o);
    }
  }
  return out;
}

}  // namespace kxv::viewer
