#pragma once

#include "pricelist/table/GridColumns.h"
#include "pricelist/read/PriceRecord.h"
#include "pricelist/table/PriceTable.h"

#include <array>
#include <string>
#include <string_view>

// How a line's values become a row's cells, for the loader on the window's thread and on its
// own: one rule, whichever thread follows it.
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

    // The same row with the tails joined on, as a short row is written.
    RowTexts build(const FieldViews &record, bool isCaptionRow)
    {
        RowTexts texts, tails;
        buildInPieces(record, isCaptionRow, texts, tails);
        for (int column = FirstPriceColumn; column < ColumnCount; ++column) {
            const auto at = static_cast<std::size_t>(column);
            if (tails[at].empty())
                continue;
            std::string &price = m_prices[at - FirstPriceColumn];
            price.assign(texts[at]).append(tails[at]);
            texts[at] = price;
        }
        return texts;
    }

private:
    std::array<std::string, ColumnCount - FirstPriceColumn> m_prices;
};

} // namespace pricelist
