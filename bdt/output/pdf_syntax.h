// The pieces of PDF syntax the PDF output writes: numbers as short as
// they can be at a fixed precision, strings, dates, and zlib streams.
// Every function appends to `out` and formats the same value the same way
// on every machine, so that equal input gives equal files.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace kxv::bdt {

// `v` rounded to 3 decimals, without trailing zeros: 12, -0.5, 7.125.
void AppendNumber(std::string& out, double v);
// `v` in thousandths, rounded half away from zero as AppendNumber rounds.
inline int64_t Milli(double v) {
  const double scaled = v * 1000;
  return static_cast<int64_t>(scaled + (scaled >= 0 ? 0.5 : -0.5));
}
// `milli` thousandths as AppendNumber writes them: AppendMilli(out,
// Milli(v)) appends what AppendNumber(out, v) does.
void AppendMilli(std::string& out, int64_t milli);
void AppendInt(std::string& out, int64_t v);
// A literal string: bytes as they are but for \ ( ) and CR escaped.
void AppendLiteral(std::string& out, std::string_view bytes);
// Text for a text string: ASCII as a literal, anything else (UTF-8 in
// `utf8`) as UTF-16BE with its byte order mark, in hex.
void AppendTextString(std::string& out, std::string_view utf8);
// The Unicode of `utf8` as UTF-16BE hex digits, without brackets.
void AppendUtf16Hex(std::string& out, std::string_view utf8);
// "D:20240131120000Z" for the UTC time `t`.
std::string PdfDate(std::time_t t);
// "2024-01-31T12:00:00Z" for the UTC time `t`.
std::string IsoDate(std::time_t t);
// The time the files of this process are dated: SOURCE_DATE_EPOCH when it
// is set to a number, else the moment first asked, the same for every
// file this process writes.
std::time_t DocumentTime();

// zlib (FlateDecode) compression at the level the PDF output uses; one
// compressor per thread, made when first needed.
void Deflate(std::string_view in, std::string& out);

}  // namespace kxv::bdt
