#pragma once

#include <chrono>
#include <cstddef>

namespace pricelist {

// How much the window's own thread takes on before events get their turn again.

// Lists up to this many rows are sorted or copied at the click, in one step: a thread would
// only add its start to a few milliseconds.
inline constexpr int AtOnceRows = 20000;
// Work on the window's thread between events comes in slices of this length, and the screen
// is brought up to date no more often: less than a person notices.
inline constexpr std::chrono::milliseconds WindowSlice{20};
// A value at least this long is copied, and measured, in slices of this size, so that a value of
// hundreds of megabytes does not hold up the window.
inline constexpr std::size_t ValueSliceBytes = 1 << 20;

} // namespace pricelist
