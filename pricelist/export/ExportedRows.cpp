#include "pricelist/export/ExportedRows.h"

#include <algorithm>

namespace pricelist {

ExportedRows::ExportedRows(std::shared_ptr<const PriceTable> table, std::shared_ptr<const PriceComparison> comparison,
                           std::vector<int> gridRows)
    : m_table(std::move(table)), m_comparison(std::move(comparison)), m_gridRows(std::move(gridRows))
{
    // Every article has a name: a line whose first value is empty is passed over when read.
    std::erase_if(m_gridRows, [this](int row) { return row <= CaptionRow || !namesArticle(m_table->cell(NameColumn, row)); });
}

ExportedColumn ExportedRows::kind(int column)
{
    if (column == ChangeColumn)
        return ExportedColumn::Change;
    if (isPriceColumn(column))
        return ExportedColumn::Price; // "Vorher" too
    return ExportedColumn::Text;
}

std::string_view ExportedRows::cell(int column, int gridRow) const
{
    std::string_view text = column < ColumnCount ? m_table->cell(column, gridRow) : m_comparison->addedCell(column, gridRow);
    if (gridRow != CaptionRow && kind(column) == ExportedColumn::Price && text.ends_with(EuroSuffix))
        text.remove_suffix(EuroSuffix.size());
    return text;
}

} // namespace pricelist
