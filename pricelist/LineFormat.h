#pragma once

#include "pricelist/PriceRecord.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pricelist {

// A price list line is a run of values, each ended by a comma: "Name,Nr,Text,...,".
// A comma inside a value is written "\,"; a vertical bar also reads as a comma, and text
// behind the last comma belongs to no value. Only the first eleven values are kept.

// Replaces every occurrence of `from` in `text` by `to`, left to right, without overlap and
// with exact case; the inserted text is not searched again. `from` and `to` must not lie in
// `text`: a replacement that is not longer is written over it.
void replaceAll(std::string &text, std::string_view from, std::string_view to);

// Told how many bytes from the start of the line have been copied into the record so far;
// returns false to stop parsing.
using BetweenSlices = std::function<bool(std::size_t bytesDone)>;
// A value at least this long is copied in slices of this size, `betweenSlices` called
// after each, so that a value of hundreds of megabytes does not hold up the window.
inline constexpr std::size_t ValueSliceBytes = 1 << 20;

// Splits a line as it was read, which stays as it is, into `record`, resolving escaped commas
// and bars on the way. Every field starts empty, so a value that this line does not reach is
// empty rather than left over from an earlier line; line feeds in it are dropped first (the
// reader never leaves one in a line). False if `betweenSlices` stopped it; the record then
// holds part of the line.
bool prepareAndParseLine(std::string_view line, PriceRecord &record, const BetweenSlices &betweenSlices = {});

} // namespace pricelist
