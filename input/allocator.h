// The filter's own allocator: malloc and free. Where the test seams are
// compiled in, with a hook through which tests make allocations fail.
#pragma once

#include <cstddef>

namespace kxv {

// Allocates with malloc, or through the hook while one is set.
void* FilterMalloc(std::size_t size);
void FilterFree(void* p);

#if defined(KXV_TEST_SEAMS)
using AllocHook = void* (*)(std::size_t size);

// Sets the hook (null: plain malloc again); answers the previous one.
AllocHook SetAllocHook(AllocHook hook);
#endif

}  // namespace kxv
