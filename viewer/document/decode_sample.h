// A piece of a file decoded for a look at its text: the code page's
// choice, the form's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kxv::viewer {

// The units of `bytes` in `code_page`, as the reader would decode them in
// blocks; a character cut by the end is left out.
std::u16string DecodeSample(uint16_t code_page, std::string_view bytes);

}  // namespace kxv::viewer
