/*
 * Derives a context's settings from the layout settings, and normalizes text through the library
 * with a buffer that grows on demand.
 */
#include "viewer/document/bdt_context.h"

#include "host/kxvbdt.h"

namespace kxv::viewer {

kxv::bdt::ContextSettings ContextSettingsFor(uint16_t code_page, const LayoutSettings& settings) {
  kxv::bdt::ContextSettings context;
  context.default_code_page = code_page;
  context.country = EffectiveCountry(settings);
  return context;
}

std::u16string NormalizedText(HBdt h, const std::u16string& text) {
  std::u16string out(text.size() + 1, u'\0');
  int32_t n =
      BDT_NormalizeString(h, text.c_str(), -1, out.data(), static_cast<int32_t>(out.size()));
  if (n < 0) return text;
  // A count above the buffer's size is taken as the room needed: the buffer grows to it and the
  // call is made again.
  if (static_cast<std::size_t>(n) > out.size()) {
    out.assign(static_cast<std::size_t>(n), u'\0');
    n = BDT_NormalizeString(h, text.c_str(), -1, out.data(), n);
  }
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace kxv::viewer
