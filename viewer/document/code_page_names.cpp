#include "viewer/document/code_page_names.h"

#include <cctype>
#include <charconv>
#include <string>

#include <fmt/format.h>

#include "bdt/include/kxv/translator.h"
#include "host/code_pages.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

struct Alias {
  const char* name;  // folded: lower case, without '-', '_' or blanks
  uint16_t code_page;
};

// The names that are not a prefix and a number, nor the names that
// CodePageName gives.
constexpr Alias kAliases[] = {
    {"utf8", kCodePageUtf8},
    {"utf16be", kCodePageUtf16Be},
    {"utf16le", kCodePageUtf16Le},
    {"ascii", 20127},
    {"usascii", 20127},
    {"latin1", 28591},
    {"latin2", 28592},
    {"latin3", 28593},
    {"latin4", 28594},
    {"latin5", 28599},
    {"latin6", 28600},
    {"latin7", 28603},
    {"latin8", 28604},
    {"latin9", 28605},
    {"cyrillic", 28595},
    {"greek", 28597},
    {"hebrew", 28598},
    {"arabic", 28596},
    {"shiftjis", 932},
    {"sjis", 932},
    {"mskanji", 932},
    {"windows31j", 932},
    {"gbk", 936},
    {"gb2312", 936},
    {"big5", 950},
    {"uhc", 949},
    {"ksc56011987", 949},
    {"eucjp", 51932},
    {"euckr", 51949},
    {"euccn", 51936},
    {"gb18030", 54936},
    {"koi8r", 20866},
    {"koi8u", 21866},
    {"tis620", 874},
    {"macintosh", 10000},
    {"macroman", 10000},
    {"mac", 10000},
    {"macgreek", 10006},
    {"maccyrillic", 10007},
    {"macce", 10029},
    {"macturkish", 10081},
    {"maccentraleurope", 10029},
};

std::string Folded(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '-' || c == '_' || std::isspace(static_cast<unsigned char>(c))) continue;
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

std::optional<uint16_t> Number(std::string_view digits) {
  uint16_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<uint16_t> Offered(std::optional<uint16_t> code_page) {
  if (code_page && kxv::bdt::IsCodePageOffered(*code_page)) return code_page;
  return std::nullopt;
}

}  // namespace

std::optional<uint16_t> CodePageByName(std::string_view name) {
  const std::string folded = Folded(name);
  if (folded.empty()) return std::nullopt;
  for (const uint16_t code_page : kxv::bdt::OfferedCodePages()) {
    const char* own = kxv::bdt::CodePageName(code_page);
    if (own != nullptr && Folded(own) == folded) return code_page;
  }
  for (const Alias& a : kAliases) {
    if (folded == a.name) return Offered(a.code_page);
  }
  // "cp437", "ibm866", "windows1251", "iso88592"; the ISO parts are
  // numbered from 28591 as the system numbers them.
  for (const std::string_view prefix : {"cp", "ibm", "windows", "ms", "dos"}) {
    if (folded.rfind(prefix, 0) == 0)
      return Offered(Number(std::string_view(folded).substr(prefix.size())));
  }
  if (folded.rfind("iso8859", 0) == 0) {
    const auto part = Number(std::string_view(folded).substr(7));
    if (part && *part >= 1 && *part <= 16) return Offered(static_cast<uint16_t>(28590 + *part));
  }
  return std::nullopt;
}

std::optional<uint16_t> ParseCodePageArgument(std::string_view text) {
  if (Folded(text) == "auto") return std::nullopt;
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
    const auto number = Number(text);
    if (!number) throw Error(fmt::format("'{}' is not a code page from 0 to 65535", text));
    return number;
  }
  const auto by_name = CodePageByName(text);
  if (!by_name) {
    throw Error(
        fmt::format("'{}' is not a code page: give auto, a number or a name that 'kxview "
                    "--list-code-pages' prints, such as 437, cp437 or utf-8",
                    text));
  }
  return by_name;
}

}  // namespace kxv::viewer
