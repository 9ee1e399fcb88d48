// Code pages by the names users know them by: the numbers and names that
// 'kxview --list-code-pages' prints, the usual prefixes (cp437, ibm866,
// windows-1251) and the common aliases (utf-8, shift_jis, sjis, gbk, big5,
// euc-kr, koi8-r, latin1, ...). The names of charset detectors are among
// the aliases, so that a detector's answer is read by the same table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kxv::viewer {

// The offered code page `name` stands for; case, '-', '_' and blanks do
// not matter. Nothing for an unknown name or a code page not offered.
std::optional<uint16_t> CodePageByName(std::string_view name);

// The aliases of `code_page` beyond its name and the prefixed numbers,
// as users write them ("ebcdic-us", "latin1").
std::vector<std::string_view> CodePageAliases(uint16_t code_page);

// The value of --code-page: nothing for "auto", else the code page of a
// number (whether it is offered is checked where it is used) or of a name.
// Throws Error for anything else.
std::optional<uint16_t> ParseCodePageArgument(std::string_view text);

}  // namespace kxv::viewer
