/*
 * Escapes text byte by byte so that control characters do not reach the terminal. ShownText first
 * tries the named escapes, then asks Utf8Length whether a valid character starts at the current
 * byte. A positive length is copied whole; 0 turns into octal escapes. The loop moves on by at
 * least one byte each time, so broken input cannot stall it.
 */
#include "viewer/common/shown_text.h"

#include <fmt/format.h>

#include <cstdint>

namespace kxv::viewer {

namespace {

// The length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8Length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<uint8_t>(s[i]); };
  // Reads the first byte unchecked, so `s` must not be empty.
  const uint8_t lead = b(0);
  std::size_t n = 0;
  // `min` is the smallest code point that needs n bytes. E0 80 AF decodes to 0x2F, below 0x800,
  // and is refused as an overlong form.
  uint32_t min = 0;
  uint32_t cp = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, min = 0x80, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, min = 0x800, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, min = 0x10000, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  // C1 controls: a terminal may take U+009B as the start of a sequence.
  if (cp >= 0x80 && cp <= 0x9F) return 0;
  return n;
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    const char* named = nullptr;
    switch (c) {
      case '\a':
        named = "\\a";
        break;
      case '\b':
        named = "\\b";
        break;
      case '\t':
        named = "\\t";
        break;
      case '\n':
        named = "\\n";
        break;
      case '\v':
        named = "\\v";
        break;
      case '\f':
        named = "\\f";
        break;
      case '\r':
        named = "\\r";
        break;
      // Without this, a backslash and an "n" in the text would look the same as an escaped
      // newline.
      case '\\':
        named = "\\\\";
        break;
      default:
        break;
    }
    if (named != nullptr) {
      out += named;
      ++i;
      continue;
    }
    // Utf8Length accepts every byte below 0x80, so control characters and DEL must be singled out
    // first.
    const std::size_t n = c < 0x20 || c == 0x7F ? 0 : Utf8Length(text.substr(i));
    if (n == 0) {
      // A C1 control is two bytes of valid UTF-8; both are shown.
      const std::size_t bytes = c == 0xC2 && i + 1 < text.size() &&
                                        static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
                                        static_cast<uint8_t>(text[i + 1]) <= 0x9F
                                    ? 2
                                    : 1;
      for (std::size_t k = 0; k < bytes; ++k) {
        // Always three digits, so a digit that follows in the text cannot be read as part of the
        // escape. U+009B, the bytes C2 9B, shows as "\302\233".
        out += fmt::format("\\{:03o}", static_cast<uint8_t>(text[i + k]));
      }
      i += bytes;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace kxv::viewer
