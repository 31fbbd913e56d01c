#pragma once

#include "pricelist/compare/PriceComparison.h"
#include "pricelist/history/HistoryColumns.h"
#include "pricelist/table/PriceTable.h"

#include <memory>
#include <string_view>
#include <vector>

namespace pricelist {

// How a column's cells go into a spreadsheet.
enum class ExportedColumn {
    Text,   // as it stands
    Price,  // an amount becomes a number; the euro suffix is left off
    Change, // "Änderung" and "seit": a percent becomes a number
};

// What an export writes: the captions, then the articles among the given grid rows, in their
// order, with the comparison's two columns where the grid shows one, or a history's "seit"
// ("Verlauf" is a picture, with no text to write). It holds the table and the comparison or
// history it reads, so that a newer list can be loaded meanwhile.
class ExportedRows
{
public:
    // `gridRows` in the order they are shown; rows without a name (the one empty row of a grid
    // without articles) are left out, as copying leaves them out.
    ExportedRows(std::shared_ptr<const PriceTable> table, std::shared_ptr<const PriceComparison> comparison,
                 std::vector<int> gridRows, std::shared_ptr<const HistoryColumns> history = nullptr);

    int columnCount() const { return m_comparison ? ComparedColumnCount : m_history ? ColumnCount + 1 : ColumnCount; }
    ExportedColumn kind(int column) const;
    // The data rows, captions not counted.
    std::size_t rowCount() const { return m_gridRows.size(); }
    int gridRow(std::size_t index) const { return m_gridRows[index]; }
    // A cell's bytes, grid row 0 holding the captions; a price without its " € ".
    std::string_view cell(int column, int gridRow) const;
    ChangeMark mark(int gridRow) const;

private:
    std::shared_ptr<const PriceTable> m_table;
    std::shared_ptr<const PriceComparison> m_comparison;
    std::shared_ptr<const HistoryColumns> m_history;
    std::vector<int> m_gridRows;
};

} // namespace pricelist
