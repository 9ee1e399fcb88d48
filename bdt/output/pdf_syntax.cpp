#include "bdt/output/pdf_syntax.h"

#include <libdeflate.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "bdt/include/kxv/code_points.h"

namespace kxv::bdt {

namespace {

// Chosen by measurement on a generated report of 20 MB (4,114 pages, one
// thread, the whole render, the best of nine runs each): level 1 took
// 0.68 s and gave 12.1 MB, level 2 0.80 s and 11.8 MB, level 3 1.01 s of
// processor time and 11.7 MB, level 6 about twice level 1's time for 11.2
// MB. A page costs about as much to compress as to draw.
constexpr int kDeflateLevel = 1;

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex16(std::string& out, uint32_t v) {
  out.push_back(kHex[(v >> 12) & 0xF]);
  out.push_back(kHex[(v >> 8) & 0xF]);
  out.push_back(kHex[(v >> 4) & 0xF]);
  out.push_back(kHex[v & 0xF]);
}

// The code point at utf8[i], advancing i; broken sequences give U+FFFD.
char32_t NextUtf8(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0 || b >= 0xF8) return kReplacementChar;
  char32_t c = b & (0x3F >> extra);
  for (; extra > 0; --extra) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      return kReplacementChar;
    }
    c = c << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c > 0x10FFFF ? kReplacementChar : c;
}

}  // namespace

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendNumber(std::string& out, double v) { AppendMilli(out, Milli(v)); }

void AppendMilli(std::string& out, int64_t milli) {
  if (milli < 0) {
    out.push_back('-');
    milli = -milli;
  }
  AppendInt(out, milli / 1000);
  int frac = static_cast<int>(milli % 1000);
  if (frac == 0) return;
  char digits[4] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                    static_cast<char>('0' + frac % 10), 0};
  int n = 3;
  while (digits[n - 1] == '0') --n;
  out.push_back('.');
  out.append(digits, static_cast<std::size_t>(n));
}

void AppendLiteral(std::string& out, std::string_view bytes) {
  out.push_back('(');
  for (const char c : bytes) {
    switch (c) {
      case '\\':
      case '(':
      case ')':
        out.push_back('\\');
        out.push_back(c);
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back(')');
}

void AppendUtf16Hex(std::string& out, std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextUtf8(utf8, i);
    if (c >= 0x10000) {
      AppendHex16(out, 0xD800 + ((c - 0x10000) >> 10));
      AppendHex16(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      AppendHex16(out, c);
    }
  }
}

void AppendTextString(std::string& out, std::string_view utf8) {
  bool ascii = true;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    ascii &= b >= 0x20 && b < 0x7F;
  }
  if (ascii) {
    AppendLiteral(out, utf8);
    return;
  }
  out.append("<FEFF");
  AppendUtf16Hex(out, utf8);
  out.push_back('>');
}

namespace {

// `t` in UTC as the strftime `format` writes it (at most 31 characters).
std::string UtcText(std::time_t t, const char* format) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace

std::string PdfDate(std::time_t t) { return UtcText(t, "D:%Y%m%d%H%M%SZ"); }

std::string IsoDate(std::time_t t) { return UtcText(t, "%Y-%m-%dT%H:%M:%SZ"); }

std::time_t DocumentTime() {
  static const std::time_t when = [] {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch) {
      char* end = nullptr;
      const long long v = std::strtoll(epoch, &end, 10);
      if (*end == '\0' && v >= 0) return static_cast<std::time_t>(v);
    }
    return std::time(nullptr);
  }();
  return when;
}

void Deflate(std::string_view in, std::string& out) {
  struct Compressor {
    libdeflate_compressor* c = libdeflate_alloc_compressor(kDeflateLevel);
    ~Compressor() { libdeflate_free_compressor(c); }
  };
  thread_local Compressor compressor;
  out.resize(libdeflate_zlib_compress_bound(compressor.c, in.size()));
  const std::size_t n =
      libdeflate_zlib_compress(compressor.c, in.data(), in.size(), out.data(), out.size());
  out.resize(n);
}

}  // namespace kxv::bdt
