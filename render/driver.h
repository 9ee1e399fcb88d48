// The page loop's choice of walk, for the tests that compare both. The
// switch exists only where the test seams are compiled in; elsewhere the
// drawing always takes runs of plain characters in one step.
#pragma once

namespace kxv {

#if defined(KXV_TEST_SEAMS)
// On (the default), the page loop takes each run of characters that
// DispatchChar would put one by one into a plain text run in one step;
// off, it fetches and dispatches them one by one. Both make the same
// calls, trace and reader state.
void SetDrawBulkTake(bool on);
#endif

}  // namespace kxv
