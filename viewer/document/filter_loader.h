// Finds and loads the filter library and its factory GetAscFlt.
#pragma once

#include <string>
#include <vector>

#include "host/flt_base.h"

namespace kxv::viewer {

class FilterLibrary {
 public:
  // Loads the filter from the path in the environment variable KXV_FILTER
  // when it is set, else from beside this program, else from the library
  // folder of the prefix it is installed in, else from beside the
  // rendering library this program was linked with. Throws Error naming every
  // place tried, or the loader's message for a library that is found but
  // cannot be loaded.
  FilterLibrary();
  ~FilterLibrary();
  FilterLibrary(const FilterLibrary&) = delete;
  FilterLibrary& operator=(const FilterLibrary&) = delete;

  GetAscFltFn factory() const { return factory_; }
  const std::string& path() const { return path_; }

  // The places looked at, in order, when KXV_FILTER is not set.
  static std::vector<std::string> DefaultCandidates();

 private:
  void* handle_ = nullptr;
  GetAscFltFn factory_ = nullptr;
  std::string path_;
};

}  // namespace kxv::viewer
