#include "viewer/document/settings.h"

#include <fmt/format.h>

#include "bdt/include/kxv/translator.h"
#include "host/kxvwser.h"
#include "viewer/common/error.h"
#include "wser/wser_host.h"

namespace kxv::viewer {

uint16_t EffectiveCodePage(const LayoutSettings& settings) {
  const uint16_t code_page = settings.code_page.value_or(GetACP());
  if (!kxv::bdt::IsCodePageOffered(code_page)) {
    throw Error(
        fmt::format("code page {} is not offered; see the offered ones with "
                    "'kxview --list-code-pages'",
                    code_page));
  }
  return code_page;
}

uint16_t EffectiveCountry(const LayoutSettings& settings) {
  return settings.country.value_or(kxv::wser::CountryFromLocale(nullptr));
}

}  // namespace kxv::viewer
