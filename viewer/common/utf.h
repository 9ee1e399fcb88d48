// Conversions between the UTF-8 of the command line and of the output,
// and the UTF-16 units of the filter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kxv::viewer {

// The UTF-16 form of `text`, or nothing when it is not valid UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// The UTF-8 form of `units`; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

}  // namespace kxv::viewer
