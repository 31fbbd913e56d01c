#pragma once

#include "pricelist/table/PriceTable.h"

#include <array>
#include <cstdint>
#include <stop_token>

namespace pricelist {

// The advance of each Windows-1252 byte in the grid's font, in 1/64 pixels.
using TextAdvances = std::array<std::int64_t, 256>;

// The widest cell of `column` of `table`, captions included, in `advances`; -1 once `stop` is
// requested. Made for the columns a comparison or a history adds, whose texts repeat a lot.
std::int64_t widestCell(const PriceTable &table, int column, const TextAdvances &advances, const std::stop_token &stop);

} // namespace pricelist
