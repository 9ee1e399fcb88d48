#include "filter/factory.h"

#include <new>

#include "filter/asc_flt.h"
#include "input/allocator.h"

namespace {

// The object lives in memory of the filter's own allocator, and the
// deleting destructor gives it back there.
class KXV_HIDDEN OwnedAscFlt final : public AscFlt {
 public:
  using AscFlt::AscFlt;
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return kxv::FilterMalloc(size);
  }
  static void operator delete(void* p) noexcept { kxv::FilterFree(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { kxv::FilterFree(p); }
};

}  // namespace

extern "C" FltBase* GetAscFlt(uint16_t file, HBdt bdt, HSess sess, FltIo* io) {
  return new (std::nothrow) OwnedAscFlt(file, bdt, sess, io);
}
