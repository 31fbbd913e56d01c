#pragma once

#include "pricelist/table/GridColumns.h"
#include "pricelist/read/PriceRecord.h"
#include "pricelist/table/PriceTable.h"

#include <array>
#include <string>
#include <string_view>

// How a line's values become a row's cells: one rule for both halves of a list.
namespace pricelist {

using FieldViews = std::array<std::string_view, PriceRecord::FieldCount>;

inline FieldViews viewsOf(const PriceRecord &record)
{
    FieldViews views;
    for (std::size_t field = 0; field < PriceRecord::FieldCount; ++field)
        views[field] = record[field];
    return views;
}

// The six cell texts of a line's values; prices of data rows carry the euro suffix.
class RowBuilder
{
public:
    // A row as values and tails: a price in a data row ends in the euro sign. Nothing is
    // copied, which matters for a line of megabytes, whose price would otherwise be held twice.
    static void buildInPieces(const FieldViews &record, bool isCaptionRow, RowTexts &values, RowTexts &tails)
    {
        for (int column = 0; column < ColumnCount; ++column) {
            const auto at = static_cast<std::size_t>(column);
            values[at] = record[FieldOfColumn[at]];
            tails[at] = !isPriceColumn(column) || isCaptionRow || values[at].empty() ? std::string_view() : EuroSuffix;
        }
    }
};

} // namespace pricelist
