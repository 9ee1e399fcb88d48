/*
 * Gathers name and version pairs for the report: ICU's first, then those the drawing library
 * gives.
 */
#include "bdt/include/kxv/library_versions.h"

#include <unicode/uversion.h>

#include "bdt/output/drawing_library.h"

namespace kxv::bdt {

std::vector<std::pair<std::string, std::string>> LibraryVersions() {
  UVersionInfo icu{};
  u_getVersion(icu);
  char icu_text[U_MAX_VERSION_STRING_LENGTH] = {};
  u_versionToString(icu, icu_text);
  std::vector<std::pair<std::string, std::string>> versions = {{"ICU", icu_text}};
  std::string error;
  const auto drawing = DrawingLibraryVersions(&error);
  // With no versions to list, the message takes their place as one row, and the insert below adds
  // nothing.
  if (drawing.empty()) versions.emplace_back("drawing", error);
  versions.insert(versions.end(), drawing.begin(), drawing.end());
  return versions;
}

}  // namespace kxv::bdt
