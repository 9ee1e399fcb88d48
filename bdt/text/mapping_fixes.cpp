#include "bdt/text/mapping_fixes.h"

#include <algorithm>
#include <iterator>

namespace kxv::bdt {

namespace {

// Ascending by code page. Each entry names the table it follows.
constexpr MappingFix kFixes[] = {
    // CP852.TXT (Unicode Consortium, VENDORS/MICSFT/PC): 0xAA is NOT SIGN;
    // ICU's ibm-852 leaves the byte without a character.
    {852, 1, {0xAA, 0}, 0x00AC},
    // CP1253.TXT (VENDORS/MICSFT/WINDOWS): 0xAA is undefined; ICU's
    // windows-1253 gives it U+00AA.
    {1253, 1, {0xAA, 0}, 0xFFFD},
    // GB2312.TXT (OBSOLETE/EASTASIA/GB, row 3 cell 7) and CP936.TXT
    // (VENDORS/MICSFT/WINDOWS) agree on FULLWIDTH APOSTROPHE; ICU's EUC-CN
    // gives U+00B4.
    {51936, 2, {0xA3, 0xA7}, 0xFF07},
};

}  // namespace

std::span<const MappingFix> MappingFixesOf(uint16_t code_page) {
  const auto range = std::equal_range(
      std::begin(kFixes), std::end(kFixes), MappingFix{code_page, 0, {0, 0}, 0},
      [](const MappingFix& a, const MappingFix& b) { return a.code_page < b.code_page; });
  return {range.first, range.second};
}

}  // namespace kxv::bdt
