/*
 * Builds trace text by appending to a caller's string, so earlier content stays. AppendFormatted
 * copies literal runs and parses each placeholder into a Conversion, which then steers the
 * padding. Numbers go through AppendNumber and characters through AppendCodePoint, and both end in
 * Pad. AppendUtf8 joins surrogate pairs and shares AppendCodePoint, so replacement of invalid
 * values is decided in one place.
 */
#include "wser/trace_format.h"

#include <cstddef>

namespace kxv::wser {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;
// Widths are the filter's own and small; a cap keeps a mistyped format
// from writing megabytes of padding.
constexpr int kMaxWidth = 64;

struct Conversion {
  bool left = false;   // '-': pad on the right
  bool zeros = false;  // '0': pad numbers with zeros
  int width = 0;
};

// Left alignment is tested first, so '-' overrides '0'. The sign counts towards the width and goes
// before zeros but after spaces: -42 at width 6 gives "-00042" or "   -42". Text longer than the
// width is never cut.
void Pad(std::string& out, const Conversion& conv, const char* digits, std::size_t length,
         bool negative) {
  const std::size_t body = length + (negative ? 1 : 0);
  const std::size_t fill =
      static_cast<std::size_t>(conv.width) > body ? static_cast<std::size_t>(conv.width) - body : 0;
  if (conv.left) {
    if (negative) out.push_back('-');
    out.append(digits, length);
    out.append(fill, ' ');
  } else if (conv.zeros) {
    if (negative) out.push_back('-');
    out.append(fill, '0');
    out.append(digits, length);
  } else {
    out.append(fill, ' ');
    if (negative) out.push_back('-');
    out.append(digits, length);
  }
}

void AppendNumber(std::string& out, const Conversion& conv, uint32_t magnitude, bool negative,
                  unsigned base, bool upper) {
  const char* const digit_chars = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Digits are produced lowest first, so they fill the buffer from its end; a 32-bit value needs
  // at most 10 of the 16 places.
  char digits[16];
  char* end = digits + sizeof digits;
  char* p = end;
  // Testing after the first digit makes zero print as "0" rather than as nothing.
  do {
    *--p = digit_chars[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  Pad(out, conv, p, static_cast<std::size_t>(end - p), negative);
}

}  // namespace

void AppendCodePoint(std::string& out, uint32_t cp) {
  // This must precede the length choice, so that a replaced value is encoded as the three bytes of
  // U+FFFD.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf8(std::string& out, const char16_t* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t u = units[i];
    // The bound on i + 1 keeps a high surrogate in last place from reading past the units.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      const uint32_t low = units[++i];
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
    } else {
      // A lone surrogate of either kind lands here and is replaced.
      AppendCodePoint(out, u);
    }
  }
}

void AppendFormatted(std::string& out, const char* format, va_list args) {
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      const char* run = p;
      while (*p != '\0' && *p != '%') ++p;
      out.append(run, static_cast<std::size_t>(p - run));
      continue;
    }
    const char* start = p++;
    Conversion conv;
    for (;; ++p) {
      if (*p == '-') {
        conv.left = true;
      } else if (*p == '0') {
        conv.zeros = true;
      } else {
        break;
      }
    }
    while (*p >= '0' && *p <= '9') {
      // Digits past the cap are still consumed but no longer added, so a long width cannot
      // overflow; 639 is the most it reaches before the clamp below.
      if (conv.width < kMaxWidth) conv.width = conv.width * 10 + (*p - '0');
      ++p;
    }
    if (conv.width > kMaxWidth) conv.width = kMaxWidth;
    if (*p == 'l') ++p;
    switch (*p) {
      case 'd':
      case 'i': {
        const int v = va_arg(args, int);
        // Negating as unsigned keeps the lowest int defined: -2147483648 yields magnitude
        // 2147483648.
        const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        AppendNumber(out, conv, magnitude, v < 0, 10, false);
        break;
      }
      case 'u':
        AppendNumber(out, conv, va_arg(args, unsigned int), false, 10, false);
        break;
      case 'x':
      case 'X':
        AppendNumber(out, conv, va_arg(args, unsigned int), false, 16, *p == 'X');
        break;
      case 'c': {
        std::string one;
        AppendCodePoint(one, static_cast<uint32_t>(va_arg(args, int)));
        Conversion text = conv;
        // Zeros pad numbers only, so %05c is filled with spaces.
        text.zeros = false;
        Pad(out, text, one.data(), one.size(), false);
        break;
      }
      case '%':
        out.push_back('%');
        break;
      case '\0':
        // A '%' sequence cut off by the end of the format.
        out.append(start, static_cast<std::size_t>(p - start));
        return;
      default:
        // No argument is taken here, so later placeholders still match their values.
        out.append(start, static_cast<std::size_t>(p + 1 - start));
        break;
    }
    ++p;
  }
}

}  // namespace kxv::wser
