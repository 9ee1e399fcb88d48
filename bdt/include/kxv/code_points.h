// Walking UTF-16 runs by code point, and writing code points as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kxv::bdt {

struct CodePoint {
  char32_t value;
  std::size_t units;  // 1, or 2 for a surrogate pair
};

constexpr char32_t kReplacementChar = 0xFFFD;

// The code point that starts at units[i] (i < units.size()). A surrogate
// without its partner stands for U+FFFD and takes one unit.
inline CodePoint CodePointAt(std::u16string_view units, std::size_t i) {
  const char32_t c = units[i];
  if (c < 0xD800 || c > 0xDFFF) return {c, 1};
  if (c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
    return {0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u), 2};
  }
  return {kReplacementChar, 1};
}

// Appends `c` (a scalar value) as one to four bytes; returns the count.
inline std::size_t AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return 1;
  }
  if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    return 2;
  }
  if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    return 3;
  }
  out.push_back(static_cast<char>(0xF0 | (c >> 18)));
  out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  return 4;
}

// The whole run as UTF-8, lone surrogates as U+FFFD, appended to `out`.
inline void AppendUtf16AsUtf8(std::string& out, std::u16string_view units) {
  for (std::size_t i = 0; i < units.size();) {
    const CodePoint cp = CodePointAt(units, i);
    AppendUtf8(out, cp.value);
    i += cp.units;
  }
}

}  // namespace kxv::bdt
