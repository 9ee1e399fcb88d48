// The search walk's choice of path, for the tests that compare both.
#pragma once

namespace kxv {

// On (the default), the search tests the decoded units in hand in one
// tight loop while no refill or re-read can be due; off, it fetches and
// tests them one by one. Both make the same calls, in the same order, and
// leave the same reader state.
void SetSearchFastWalk(bool on);

}  // namespace kxv
