/*
 * Turns code page names typed by a user or given by a detector into numbers, and lists the other
 * spellings of a number. Names are compared in one folded form, which both sides of a comparison
 * go through. A lookup tries the translator's own names, then the alias table, then a prefix with
 * a number, and gives only code pages the translator offers. The command-line parser sits on top
 * of that lookup and turns its empty answer into an error, since for the parser an empty result
 * already means automatic choice.
 */
#include "viewer/document/code_page_names.h"

#include <cctype>
#include <charconv>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bdt/include/kxv/translator.h"
#include "host/code_pages.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

// The first entry whose folded name matches wins, so two names that fold alike must not stand for
// different code pages. Several names may share one code page.
struct Alias {
  const char* name;  // as users write it; compared folded
  uint16_t code_page;
};

// The names that are not a prefix and a number, nor the names that
// CodePageName gives.
constexpr Alias kAliases[] = {
    {"utf-8", kCodePageUtf8},
    {"utf-16be", kCodePageUtf16Be},
    {"utf-16le", kCodePageUtf16Le},
    {"ascii", 20127},
    {"us-ascii", 20127},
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
    {"shift_jis", 932},
    {"sjis", 932},
    {"ms_kanji", 932},
    {"windows-31j", 932},
    {"gbk", 936},
    {"gb2312", 936},
    {"big5", 950},
    {"uhc", 949},
    {"ks_c_5601-1987", 949},
    {"euc-jp", 51932},
    {"euc-kr", 51949},
    {"euc-cn", 51936},
    {"gb18030", 54936},
    {"koi8-r", 20866},
    {"koi8-u", 21866},
    {"tis-620", 874},
    {"macintosh", 10000},
    {"mac-roman", 10000},
    {"mac", 10000},
    {"mac-greek", 10006},
    {"mac-cyrillic", 10007},
    {"mac-ce", 10029},
    {"mac-turkish", 10081},
    {"mac-centraleurope", 10029},
    {"utf-16", kCodePageUtf16Be},  // without a mark, big-endian (RFC 2781)
    {"ebcdic", 37},
    {"ebcdic-us", 37},
    {"ebcdic-cp-us", 37},
    {"ebcdic-cp-ca", 37},
    {"ebcdic-de", 273},
    {"ebcdic-cp-dk", 277},
    {"ebcdic-cp-no", 277},
    {"ebcdic-cp-fi", 278},
    {"ebcdic-cp-se", 278},
    {"ebcdic-cp-it", 280},
    {"ebcdic-cp-es", 284},
    {"ebcdic-cp-gb", 285},
    {"ebcdic-uk", 285},
    {"ebcdic-cp-fr", 297},
    {"ebcdic-fr", 297},
    {"ebcdic-international", 500},
    {"ebcdic-cp-be", 500},
    {"ebcdic-cp-ch", 500},
    {"ebcdic-cp-is", 871},
    {"ebcdic-greek", 875},
    {"openedition", 1047},
    {"ebcdic-latin1", 1047},
};

// Names that are a prefix and the code page's number: "cp437", "ibm866",
// "windows1251".
constexpr std::string_view kNumberedPrefixes[] = {"cp", "ibm", "windows", "ms", "dos"};

std::string Folded(std::string_view name) {
  std::string out;
  for (const char c : name) {
    // The cast keeps bytes above 127 from reaching the ctype functions as negative values, which
    // is undefined behaviour where char is signed.
    if (c == '-' || c == '_' || std::isspace(static_cast<unsigned char>(c))) continue;
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// Takes the whole text or nothing: "1251" gives 1251 and "037" gives 37, while "31j" leaves ptr
// short of the end and "65536" sets ec because it overflows 16 bits.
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
    // A matching alias ends the search even when its code page is not offered. Aliases come before
    // the prefixes because "windows-31j" also starts with "windows", and "31j" is no number.
    if (folded == Folded(a.name)) return Offered(a.code_page);
  }
  // "cp437", "ibm866", "windows1251", "iso88592"; the ISO parts are
  // numbered from 28591 as the system numbers them.
  for (const std::string_view prefix : kNumberedPrefixes) {
    if (folded.rfind(prefix, 0) == 0)
      return Offered(Number(std::string_view(folded).substr(prefix.size())));
  }
  if (folded.rfind("iso8859", 0) == 0) {
    const auto part = Number(std::string_view(folded).substr(7));
    // "ISO-8859-15" folds to "iso885915", leaving 15 and so 28605, the same code page as "latin9".
    if (part && *part >= 1 && *part <= 16) return Offered(static_cast<uint16_t>(28590 + *part));
  }
  return std::nullopt;
}

std::vector<std::string_view> CodePageAliases(uint16_t code_page) {
  std::vector<std::string_view> out;
  const char* own = kxv::bdt::CodePageName(code_page);
  for (const Alias& a : kAliases) {
    // Comparing folded drops an alias that differs from the own name only in case or separators.
    if (a.code_page == code_page && (own == nullptr || Folded(own) != Folded(a.name))) {
      // The views point at string literals, so they outlive the call.
      out.emplace_back(a.name);
    }
  }
  return out;
}

std::optional<uint16_t> ParseCodePageArgument(std::string_view text) {
  if (Folded(text) == "auto") return std::nullopt;
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
    // Deliberately not passed through Offered: an unoffered number is returned as it is.
    const auto number = Number(text);
    if (!number) throw Error(fmt::format("'{}' is not a code page from 0 to 65535", text));
    return number;
  }
  const auto by_name = CodePageByName(text);
  if (!by_name) {
    // A number by a name ("cp037") is refused as the number itself is.
    const std::string folded = Folded(text);
    for (const std::string_view prefix : kNumberedPrefixes) {
      if (folded.rfind(prefix, 0) != 0) continue;
      // The lookup has already failed, so a number that parses here is one not offered. "cp99999"
      // does not fit 16 bits and gets the general message below.
      if (const auto number = Number(std::string_view(folded).substr(prefix.size()))) {
        throw Error(
            fmt::format("code page {} is not offered; see the offered ones with "
                        "'kxview --list-code-pages'",
                        *number));
      }
    }
    throw Error(
        fmt::format("'{}' is not a code page: give auto, a number or a name that 'kxview "
                    "--list-code-pages' prints, such as 437, cp437 or utf-8",
                    text));
  }
  return by_name;
}

}  // namespace kxv::viewer
