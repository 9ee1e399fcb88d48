// How kxview's heap gives memory back to the system.
#pragma once

namespace kxv::viewer {

// Drawing a page allocates and frees the same large blocks again and
// again. By default the C library hands the top of the heap back to the
// system after each, and takes it again, faulting in every page anew;
// this keeps it instead. Peak memory is what the largest page needs, as
// before. Does nothing where the C library has no such setting.
void KeepFreedHeap();

}  // namespace kxv::viewer
