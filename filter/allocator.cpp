/*
 * One process-wide hook diverts allocation only; FilterFree calls free regardless, so a hook must
 * return malloc-compatible memory or null.
 */
#include "filter/allocator.h"

#include <cstdlib>

namespace kxv {
namespace {
AllocHook g_hook = nullptr;
}

void* FilterMalloc(std::size_t size) {
  return g_hook ? g_hook(size) : std::malloc(size);
}

void FilterFree(void* p) { std::free(p); }

AllocHook SetAllocHook(AllocHook hook) {
  AllocHook previous = g_hook;
  g_hook = hook;
  return previous;
}

}  // namespace kxv
