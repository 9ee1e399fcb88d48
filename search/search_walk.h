// The search walk's choice of path, for the tests that compare both. The
// switch exists only where the test seams are compiled in; elsewhere the
// walk always takes the fast path.
#pragma once

namespace kxv {

#if defined(KXV_TEST_SEAMS)
// On (the default), the search tests the decoded units in hand in one
// tight loop while no refill or re-read can be due; off, it fetches and
// tests them one by one. Both make the same calls, in the same order, and
// leave the same reader state.
void SetSearchFastWalk(bool on);
#endif

}  // namespace kxv
