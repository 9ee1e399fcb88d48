// The page scan's choice of walk, for the tests that compare both.
#pragma once

namespace kxv {

// On (the default), the scan passes over each run of characters that it
// does not hand to a handler in one step; off, it fetches them one by
// one. Both leave the same page records, calls and reader state.
void SetScanBulkSkip(bool on);

}  // namespace kxv
