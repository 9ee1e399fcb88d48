// The printer's overstrike as the tests read it, written apart from the
// filter: a unit followed by BS is struck over, and the pair counts as
// the unit after it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kxv::test {

// Whether `text` (not empty) reads from units[i] on, by that rule; with
// the number of units the hit takes in *span.
bool ReadsAt(const std::u16string& units, std::size_t i, const std::u16string& text,
             std::size_t* span = nullptr);

// The units a drawing writes, in order, for `units` whose units marked in
// `skipped` are consumed by escape sequences: every text unit, but a unit
// struck over itself or over an underscore, or an underscore struck over
// a unit, is written once, as the unit that shows.
std::u16string DrawnUnits(const std::u16string& units, const std::vector<bool>& skipped);

}  // namespace kxv::test
