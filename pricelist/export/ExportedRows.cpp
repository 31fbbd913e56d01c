/*
 * Picks an export's rows once, on construction, then serves cells by grid row: columns below
 * ColumnCount come from the table, later ones from the comparison or, without one, the history.
 */
#include "pricelist/export/ExportedRows.h"

#include <algorithm>

namespace pricelist {

// The filter reads m_table because the parameter is already moved from; the table must not be
// null.
ExportedRows::ExportedRows(std::shared_ptr<const PriceTable> table, std::shared_ptr<const PriceComparison> comparison,
                           std::vector<int> gridRows, std::shared_ptr<const HistoryColumns> history)
    : m_table(std::move(table)), m_comparison(std::move(comparison)), m_history(std::move(history)),
      m_gridRows(std::move(gridRows))
{
    // Every article has a name: a line whose first value is empty is passed over when read.
    std::erase_if(m_gridRows, [this](int row) { return row <= CaptionRow || !namesArticle(m_table->cell(NameColumn, row)); });
}

ExportedColumn ExportedRows::kind(int column) const
{
    // A history adds a single column, at index ColumnCount, whatever its number in the grid.
    if (m_history && column >= ColumnCount)
        return ExportedColumn::Change;
    if (column == ChangeColumn)
        return ExportedColumn::Change;
    if (isPriceColumn(column))
        return ExportedColumn::Price; // "Vorher" too
    return ExportedColumn::Text;
}

std::string_view ExportedRows::cell(int column, int gridRow) const
{
    // The caller keeps column below columnCount(): m_history is used unchecked here.
    std::string_view text = column < ColumnCount ? m_table->cell(column, gridRow)
                            : m_comparison       ? m_comparison->addedCell(column, gridRow)
                                                 : m_history->addedCell(SinceChangeColumn, gridRow);
    // Only the view is shortened, not the table's bytes; a caption is no amount and stays whole.
    if (gridRow != CaptionRow && kind(column) == ExportedColumn::Price && text.ends_with(EuroSuffix))
        text.remove_suffix(EuroSuffix.size());
    return text;
}

ChangeMark ExportedRows::mark(int gridRow) const
{
    if (m_comparison)
        return m_comparison->mark(gridRow);
    return m_history ? m_history->mark(gridRow) : ChangeMark::None;
}

} // namespace pricelist
