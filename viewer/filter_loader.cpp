/*
 * Finds the filter library on disk, loads it and looks up its GetAscFlt entry. The constructor
 * either sets the handle, path and factory or throws. The destructor unloads the library, so
 * nothing that runs its code may outlive this object.
 */
#include "viewer/filter_loader.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "viewer/error.h"

namespace kxv::viewer {

namespace {

constexpr const char* kLibraryName = "libkxvascii.so";

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  // The link names the running executable, so the search does not depend on the working directory.
  // If it cannot be read there are no default candidates.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path();
}

}  // namespace

std::vector<std::string> FilterLibrary::DefaultCandidates() {
  const auto dir = ProgramFolder();
  if (dir.empty()) return {};
  return {(dir / kLibraryName).string(),
          (dir / KXVIEW_LIB_FROM_BIN / kLibraryName).lexically_normal().string()};
}

FilterLibrary::FilterLibrary() {
  std::vector<std::string> tried;
  std::string load_error;
  const char* env = std::getenv("KXV_FILTER");
  // An empty KXV_FILTER counts as unset; otherwise it is the only path tried.
  const std::vector<std::string> candidates =
      env != nullptr && *env != 0 ? std::vector<std::string>{env} : DefaultCandidates();
  for (const std::string& candidate : candidates) {
    tried.push_back(candidate);
    if (::access(candidate.c_str(), F_OK) != 0) continue;
    // The first file that exists decides: when it fails to load, later candidates are not tried
    // and the loader's reason is reported.
    handle_ = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* why = ::dlerror();
      load_error = why != nullptr ? why : "unknown loader error";
      break;
    }
    path_ = candidate;
    break;
  }
  if (handle_ == nullptr) {
    if (!load_error.empty()) {
      throw Error(fmt::format("cannot load the filter '{}': {}", tried.back(), load_error));
    }
    throw Error(fmt::format(
        "cannot find the filter {} (looked for {}); reinstall kxview, or set "
        "KXV_FILTER to the library's path",
        kLibraryName, fmt::join(tried, ", ")));
  }
  ::dlerror();
  void* symbol = ::dlsym(handle_, "GetAscFlt");
  // A constructor that throws gets no destructor call, so the handle is closed here.
  if (symbol == nullptr) {
    ::dlclose(handle_);
    throw Error(fmt::format(
        "'{}' is not the filter: it has no GetAscFlt; set KXV_FILTER to the "
        "filter library, or unset it",
        path_));
  }
  factory_ = reinterpret_cast<GetAscFltFn>(symbol);
}

FilterLibrary::~FilterLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

}  // namespace kxv::viewer
