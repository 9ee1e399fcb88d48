#include "viewer/output/hit_collector.h"

#include "viewer/common/utf.h"

namespace kxv::viewer {

void HitCollector::WriteRun(std::u16string_view units, bool highlighted) {
  if (!highlighted) return;
  // Called from inside the filter's drawing: nothing may unwind through it.
  try {
    hits_.push_back({page_, Utf16ToUtf8(units)});
  } catch (...) {
    lost_ = true;
  }
}

}  // namespace kxv::viewer
