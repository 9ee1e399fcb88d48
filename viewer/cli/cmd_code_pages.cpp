// kxview --list-code-pages: the code pages the rendering library offers.
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bdt/include/kxv/translator.h"
#include "viewer/cli/commands.h"
#include "viewer/common/error.h"
#include "viewer/document/code_page_names.h"

namespace kxv::viewer {

// Prints one line for each code page the library offers, pairing its number and name with the
// viewer's aliases, then a closing note on the spellings --code-page takes. It reads no input and
// answers kExitOk.
int RunListCodePages() {
  for (uint16_t code_page : kxv::bdt::OfferedCodePages()) {
    const char* name = kxv::bdt::CodePageName(code_page);
    // A page without a name gives null, which fmt refuses as a string, so an empty one stands in.
    std::string line = fmt::format("{:5}  {}", code_page, name != nullptr ? name : "");
    const std::vector<std::string_view> aliases = CodePageAliases(code_page);
    if (!aliases.empty()) line += fmt::format("  (also {})", fmt::join(aliases, ", "));
    std::printf("%s\n", line.c_str());
  }
  std::printf(
      "\n--code-page takes the number, the name, cpN or ibmN (cp437, ibm-1047), or an alias.\n"
      "In this numbering 1200 is UTF-16 big-endian and 1202 UTF-16 little-endian; Windows\n"
      "numbers them 1201 and 1200. Give utf-16be or utf-16le to be sure; utf-16 is\n"
      "big-endian, and a byte-order mark decides over any of them.\n");
  return kExitOk;
}

}  // namespace kxv::viewer
