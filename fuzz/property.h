// How a fuzz target reports a broken property: what failed and the case
// that broke it on standard error, then an abort that the fuzzer catches
// as a crash and keeps the input of.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kxv::fuzz {

[[noreturn]] inline void Fail(const char* property, const std::string& detail) {
  std::fprintf(stderr, "\n*** property failed: %s\n%s\n", property, detail.c_str());
  std::abort();
}

inline void Check(bool ok, const char* property, const std::string& detail = {}) {
  if (!ok) Fail(property, detail);
}

}  // namespace kxv::fuzz
