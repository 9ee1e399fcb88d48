/*
 * Locates the drawing library from the path of the module holding this code, opens it with dlopen
 * and looks up two C entry points by name. The outcome is kept in one static record that both
 * public functions read, so a failed load is not retried and later callers get the same message.
 */
#include "bdt/output/drawing_library.h"

#include <dlfcn.h>

#include "bdt/include/kxv/library_versions.h"

namespace kxv::bdt {

namespace {

constexpr const char* kDrawingLibraryName = "libkxvbdt_draw.so";

struct DrawingLibrary {
  std::string path;
  // Both pointers are set or both are null, so testing either one tells whether the load
  // succeeded.
  SinkMaker (*maker_of)(int format) = nullptr;
  const char* (*version_of)(int which) = nullptr;
  std::string error;  // why it is not loaded; empty once it is
};

// The drawing library is installed, and built, in this library's folder.
std::string DrawingLibraryPath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&DrawingSinkMaker), &info) == 0 ||
      info.dli_fname == nullptr) {
    return kDrawingLibraryName;
  }
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  // For "/opt/kxv/libkxvbdt.so" the last slash is at 8, so the first 9 characters, "/opt/kxv/",
  // are kept. A bare name has no slash and leaves dlopen to search the loader's usual places.
  return slash == std::string::npos ? kDrawingLibraryName
                                    : path.substr(0, slash + 1) + kDrawingLibraryName;
}

// Loaded once and kept for the life of the process: the sinks it makes
// point into it.
const DrawingLibrary& Loaded() {
  static const DrawingLibrary library = [] {
    DrawingLibrary d;
    d.path = DrawingLibraryPath();
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, instead of at its
    // first call during drawing.
    void* handle = ::dlopen(d.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      d.error = std::string("cannot load the drawing library '") + d.path +
                "': " + (why != nullptr ? why : "unknown loader error") +
                "; reinstall kxv, whose package holds it beside libkxvbdt.so";
      return d;
    }
    d.maker_of = reinterpret_cast<SinkMaker (*)(int)>(::dlsym(handle, "KXVBDT_DrawSinkMaker"));
    d.version_of =
        reinterpret_cast<const char* (*)(int)>(::dlsym(handle, "KXVBDT_DrawLibraryVersion"));
    if (d.maker_of == nullptr || d.version_of == nullptr) {
      // One entry point may have been found; clearing both keeps callers from using half a
      // library.
      d.maker_of = nullptr;
      d.version_of = nullptr;
      d.error = "'" + d.path +
                "' is not kxv's drawing library (its entry points are missing); reinstall kxv";
    }
    return d;
  }();
  return library;
}

}  // namespace

SinkMaker DrawingSinkMaker(OutputFormat format, std::string* error) {
  const DrawingLibrary& d = Loaded();
  const SinkMaker make = d.maker_of != nullptr ? d.maker_of(static_cast<int>(format)) : nullptr;
  // A null maker has two causes: a non-empty d.error means the load failed, an empty one that the
  // loaded library refused this format.
  if (make == nullptr && error != nullptr) {
    *error = !d.error.empty() ? d.error : "the drawing library has no sink for this format";
  }
  return make;
}

std::vector<std::pair<std::string, std::string>> DrawingLibraryVersions(std::string* error) {
  const DrawingLibrary& d = Loaded();
  if (d.version_of == nullptr) {
    if (error != nullptr) *error = d.error;
    return {};
  }
  return {{"cairo", d.version_of(0)}, {"pango", d.version_of(1)}, {"HarfBuzz", d.version_of(2)}};
}

}  // namespace kxv::bdt
