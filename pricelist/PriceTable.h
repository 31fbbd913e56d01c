#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace pricelist {

inline constexpr int ColumnCount = 6;
using RowTexts = std::array<std::string_view, ColumnCount>;

// The grid's cells as Windows-1252 bytes, six to a row, kept compactly: each row is one
// allocation holding its six texts back to back, because a list may have a million rows.
// Cells may be written beyond the row count; they are kept and show once the count reaches them.
class PriceTable
{
public:
    // The text last written to the cell, or empty. Valid until that row is written again.
    std::string_view cell(int column, int row) const;
    void setCell(int column, int row, std::string_view text);
    void setRow(int row, const RowTexts &texts);

    int rowCount() const { return m_rowCount; }
    void setRowCount(int rowCount) { m_rowCount = rowCount; }

    // Empties every cell; the row count stays.
    void clearCells();

private:
    struct PackedRow
    {
        std::string bytes;
        std::array<std::uint32_t, ColumnCount> ends{};
    };

    PackedRow &rowForWriting(int row);

    std::deque<PackedRow> m_rows; // a deque never copies all rows to grow
    int m_rowCount = 0;
};

} // namespace pricelist
