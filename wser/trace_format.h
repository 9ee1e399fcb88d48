// The trace's own formatter, separate from the trace switch so that its
// rules can be read in one place.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace kxv::wser {

// Appends `format` to `out` with its placeholders replaced by the values
// of `args`: %d %i (signed), %u, %x %X (unsigned, hexadecimal) and %c, each
// with optional flags '-' and '0', an optional width and an optional
// length modifier 'l', which changes nothing as every value is read as a
// 32-bit int; %% writes one '%'. Any other sequence after a '%', a lone '%'
// at the end included, is written as it stands and takes no value. %c
// writes the value as one character in UTF-8 (U+FFFD when it is none).
void AppendFormatted(std::string& out, const char* format, va_list args);

// Appends UTF-16 `units` to `out` as UTF-8; a surrogate without its
// partner becomes U+FFFD.
void AppendUtf8(std::string& out, const char16_t* units, std::size_t count);

// Appends one code point as UTF-8; a surrogate or a value past U+10FFFF
// becomes U+FFFD.
void AppendCodePoint(std::string& out, uint32_t code_point);

}  // namespace kxv::wser
