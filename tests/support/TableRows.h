#pragma once

#include "pricelist/table/PriceTable.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace pricelist::test {

// A grid as the loader leaves it: a caption row, then one row per article.
inline PriceTable tableOf(std::initializer_list<RowTexts> rows)
{
    PriceTable table;
    int row = 0;
    for (const RowTexts &texts : rows)
        table.setRow(row++, texts);
    table.setRowCount(row);
    return table;
}

inline const RowTexts Captions = {"Bezeichnung", "Artikelnr.", "Beschreibung", "Hinweis", "Preis", "Preis brutto"};

// A grid whose data rows have `texts` in one column and nothing in the others.
inline PriceTable columnTable(int column, const std::vector<std::string> &texts)
{
    PriceTable table;
    table.setRow(0, Captions);
    int row = 1;
    for (const std::string &text : texts) {
        RowTexts cells{};
        cells[static_cast<std::size_t>(column)] = text;
        table.setRow(row++, cells);
    }
    table.setRowCount(row);
    return table;
}

} // namespace pricelist::test
