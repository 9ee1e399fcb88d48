#include "tests/support/expected_text.h"

#include <vector>

#include "host/kxvbdt.h"

namespace kxv::test {

Decoded DecodeWhole(HBdt h, uint16_t code_page, std::string_view bytes) {
  Decoded d;
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = in + bytes.size();
  // Two units per byte is more than any code page yields.
  std::vector<char16_t> out(2 * bytes.size() + 2);
  std::vector<uint32_t> offsets(out.size());
  uint16_t status = 0;
  while (in < end) {
    char16_t* cursor = out.data();
    const uint8_t* before = in;
    status = BDT_PTX_TranslateBytes(h, code_page, &cursor, out.data() + out.size(), &in,
                                    end, offsets.data(), 0);
    d.units.append(out.data(), cursor);
    if (in == before) break;
  }
  d.leftover = static_cast<std::size_t>(end - in);
  if (d.leftover > 0 && status == 0) d.units.push_back(u'\uFFFD');
  return d;
}

std::u16string DrawnUnits(std::u16string_view units) {
  std::u16string drawn;
  std::size_t i = 0;
  while (i < units.size()) {
    char16_t c = units[i++];
    switch (c) {
      case 0: case 8: case 9: case 10: case 11: case 12: case 13: case 14:
      case 15: case 17: case 18: case 19: case 20:
        break;
      case 27: {
        if (i == units.size()) break;
        char16_t command = units[i++];
        if (command == u'A') {
          if (i < units.size()) ++i;
        } else if (command == u'C') {
          if (i < units.size() && units[i++] == 0 && i < units.size()) ++i;
        }
        break;
      }
      default:
        drawn.push_back(c);
    }
  }
  return drawn;
}

}  // namespace kxv::test
