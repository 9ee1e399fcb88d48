#include "bdt/include/kxv/library_versions.h"

#include <cairo.h>
#include <hb.h>
#include <pango/pango.h>
#include <unicode/uversion.h>

namespace kxv::bdt {

std::vector<std::pair<std::string, std::string>> LibraryVersions() {
  UVersionInfo icu{};
  u_getVersion(icu);
  char icu_text[U_MAX_VERSION_STRING_LENGTH] = {};
  u_versionToString(icu, icu_text);
  return {{"ICU", icu_text},
          {"cairo", cairo_version_string()},
          {"pango", pango_version_string()},
          {"HarfBuzz", hb_version_string()}};
}

}  // namespace kxv::bdt
