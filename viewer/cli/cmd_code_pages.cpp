// kxview --list-code-pages: the code pages the rendering library offers.
#include <cstdio>

#include "bdt/include/kxv/translator.h"
#include "viewer/cli/commands.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

int RunListCodePages() {
  for (uint16_t code_page : kxv::bdt::OfferedCodePages()) {
    const char* name = kxv::bdt::CodePageName(code_page);
    std::printf("%5u  %s\n", code_page, name != nullptr ? name : "");
  }
  return kExitOk;
}

}  // namespace kxv::viewer
