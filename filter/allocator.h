// The filter's own allocator: malloc and free, with a hook through which
// tests make allocations fail.
#pragma once

#include <cstddef>

namespace kxv {

using AllocHook = void* (*)(std::size_t size);

// Allocates with malloc, or through the hook while one is set.
void* FilterMalloc(std::size_t size);
void FilterFree(void* p);

// Sets the hook (null: plain malloc again); answers the previous one.
AllocHook SetAllocHook(AllocHook hook);

}  // namespace kxv
