#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pricelist {

inline constexpr int ColumnCount = 6;
using RowTexts = std::array<std::string_view, ColumnCount>;

// The grid's cells as Windows-1252 bytes, six to a row, kept compactly because a list may
// have millions of rows: the rows lie back to back in large blocks of memory, each row its
// six cell ends followed by its texts, and a row is found through one pointer. Nothing is
// allocated per row. A rewritten row leaves its old bytes behind until the cells are cleared.
// Cells may be written beyond the row count; they are kept and show once the count reaches them.
class PriceTable
{
public:
    PriceTable() = default;
    PriceTable(PriceTable &&) = default;
    PriceTable &operator=(PriceTable &&) = default;

    // The text last written to the cell, or empty. Valid until the cells are cleared.
    std::string_view cell(int column, int row) const;
    void setCell(int column, int row, std::string_view text);
    void setRow(int row, const RowTexts &texts);

    int rowCount() const { return m_rowCount; }
    void setRowCount(int rowCount) { m_rowCount = rowCount; }

    // Empties every cell and gives their memory back; the row count stays.
    void clearCells();

    // Bytes taken from the system for the cells, for the tests of the table's growth.
    std::size_t bytesReserved() const { return m_bytesReserved; }

    // Rows are gathered in blocks of this size; a larger row gets a block of its own.
    static constexpr std::size_t BlockSize = 1 << 20;

private:
    struct RowHeader
    {
        std::array<std::uint32_t, ColumnCount> ends;
    };

    // Room for a row header and `textBytes` bytes behind it.
    RowHeader *allocateRow(std::size_t textBytes);

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_free = nullptr;        // the unused end of the last block
    std::size_t m_freeBytes = 0;
    std::size_t m_bytesReserved = 0;
    std::vector<const RowHeader *> m_rows; // null for a row never written
    int m_rowCount = 0;
};

} // namespace pricelist
