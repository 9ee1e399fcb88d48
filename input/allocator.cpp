/*
 * Forwards to malloc and free; test builds can divert allocation, but not release, through one
 * global hook.
 */
#include "input/allocator.h"

#include <cstdlib>

namespace kxv {

#if defined(KXV_TEST_SEAMS)
namespace {
AllocHook g_hook = nullptr;
}

void* FilterMalloc(std::size_t size) { return g_hook ? g_hook(size) : std::malloc(size); }

AllocHook SetAllocHook(AllocHook hook) {
  AllocHook previous = g_hook;
  g_hook = hook;
  return previous;
}
#else
void* FilterMalloc(std::size_t size) { return std::malloc(size); }
#endif

// Bypasses the hook, so whatever a hook returns must be null or free-compatible.
void FilterFree(void* p) { std::free(p); }

}  // namespace kxv
