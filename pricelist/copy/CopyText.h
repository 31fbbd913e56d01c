#pragma once

#include "pricelist/compare/PriceComparison.h"
#include "pricelist/history/HistoryColumns.h"
#include "pricelist/table/PriceTable.h"

#include <stop_token>
#include <string>
#include <vector>

namespace pricelist {

// UTF-8, tab-separated: the six captions (grid row 0), then each given grid row's six cell
// texts as shown on screen (decodeForScreen; tabs and line breaks become spaces), each line
// ended by "\n". A row without a name is no article (the empty row a grid without articles
// shows) and is left out; without captions and articles the text is empty. Empty too if
// `stop` was requested before it was done.
std::string copiedText(const PriceTable &table, const std::vector<int> &gridRows, const std::stop_token &stop = {});

// The same for the compared grid, eight columns: the six of `grid` (the newer table with the
// gone articles appended, see appendRemovedRows), then "Vorher" and "Änderung".
std::string copiedText(const PriceTable &grid, const PriceComparison &comparison, const std::vector<int> &gridRows,
                       const std::stop_token &stop = {});

// The same for a grid with a price history's columns, seven columns: the six of `grid`, then
// "seit" as shown. "Verlauf" is a picture and has no text to copy.
std::string copiedText(const PriceTable &grid, const HistoryColumns &history, const std::vector<int> &gridRows,
                       const std::stop_token &stop = {});

} // namespace pricelist
