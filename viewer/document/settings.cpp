/*
 * Resolves the country number, asking the locale even when a setting overrides it.
 */
#include "viewer/document/settings.h"

#include "wser/wser_host.h"

namespace kxv::viewer {

uint16_t EffectiveCountry(const LayoutSettings& settings) {
  return settings.country.value_or(kxv::wser::CountryFromLocale(nullptr));
}

}  // namespace kxv::viewer
