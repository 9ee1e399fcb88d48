#include "tests/support/expected_text.h"

#include <vector>

#include "host/kxvbdt.h"
#include "tests/support/overstrike.h"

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
    status = BDT_PTX_TranslateBytes(h, code_page, &cursor, out.data() + out.size(), &in, end,
                                    offsets.data(), 0);
    d.units.append(out.data(), cursor);
    if (in == before) break;
  }
  d.leftover = static_cast<std::size_t>(end - in);
  if (d.leftover > 0 && status == 0) d.units.push_back(u'\uFFFD');
  return d;
}

std::u16string DrawnUnits(std::u16string_view view) {
  const std::u16string units(view);
  // The command character of each ESC and the parameters it takes, and
  // the units of a control sequence (ESC "[") up to its final unit, at
  // most 64, are the sequence's, not text.
  std::vector<bool> taken(units.size(), false);
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] != 27 || i + 1 >= units.size()) continue;
    std::size_t j = i + 1;
    taken[j] = true;
    const char16_t command = units[j];
    if (command == u'[') {
      for (int n = 0;
           n < 64 && j + 1 < units.size() && units[j + 1] >= 0x20 && units[j + 1] <= 0x7E; ++n) {
        taken[++j] = true;
        if (units[j] >= 0x40) break;
      }
      i = j;
      continue;
    }
    // The parameters of the sequences that take them: one for ESC "A",
    // "C" (two in its inch form), "P", "S", "U", "W" and "_", two for "X".
    std::size_t params = 0;
    switch (command) {
      case u'A':
      case u'C':
      case u'P':
      case u'S':
      case u'U':
      case u'W':
      case u'_':
        params = 1;
        break;
      case u'X':
        params = 2;
        break;
      default:
        break;
    }
    for (std::size_t k = 0; k < params && j + 1 < units.size(); ++k) taken[++j] = true;
    if (command == u'C' && params == 1 && units[j] == 0 && j > i + 1 && j + 1 < units.size()) {
      taken[++j] = true;
    }
    i = j;
  }
  return DrawnUnits(units, taken);
}

}  // namespace kxv::test
