#pragma once

#include <chrono>

namespace pricelist {

// How much the window's own thread takes on before events get their turn again.

// Lists up to this many rows are sorted or copied at the click, in one step: a thread would
// only add its start to a few milliseconds.
inline constexpr int AtOnceRows = 20000;
// Work on the window's thread between events comes in slices of this length, and the screen
// is brought up to date no more often: less than a person notices.
inline constexpr std::chrono::milliseconds WindowSlice{20};

} // namespace pricelist
