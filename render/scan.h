// The page scan's choice of walk, for the tests that compare both. The
// switch exists only where the test seams are compiled in; elsewhere the
// scan always passes over runs in one step.
#pragma once

namespace kxv {

#if defined(KXV_TEST_SEAMS)
// On (the default), the scan passes over each run of characters that it
// does not hand to a handler in one step; off, it fetches them one by
// one. Both leave the same page records, calls and reader state.
void SetScanBulkSkip(bool on);
#endif

}  // namespace kxv
