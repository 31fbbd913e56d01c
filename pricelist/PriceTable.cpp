#include "pricelist/PriceTable.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace pricelist {

namespace {
constexpr std::size_t HeaderAlignment = alignof(std::uint32_t);
} // namespace

std::string_view PriceTable::cell(int column, int row) const
{
    if (row < 0 || column < 0 || column >= ColumnCount || static_cast<std::size_t>(row) >= m_rows.size())
        return {};
    const RowHeader *header = m_rows[static_cast<std::size_t>(row)];
    if (!header)
        return {};
    const char *texts = reinterpret_cast<const char *>(header + 1);
    const std::uint32_t begin = column == 0 ? 0 : header->ends[static_cast<std::size_t>(column - 1)];
    const std::uint32_t end = header->ends[static_cast<std::size_t>(column)];
    return std::string_view(texts + begin, end - begin);
}

PriceTable::RowHeader *PriceTable::allocateRow(std::size_t textBytes)
{
    std::size_t needed = sizeof(RowHeader) + textBytes;
    needed = (needed + HeaderAlignment - 1) / HeaderAlignment * HeaderAlignment;
    if (needed > m_freeBytes) {
        // A row that would take much of a block gets one of its own, and the current block
        // stays open for the rows after it.
        const bool ownBlock = needed > BlockSize / 4;
        const std::size_t size = ownBlock ? needed : BlockSize;
        // Not zeroed: the system hands out pages as rows are written into them.
        m_blocks.push_back(std::unique_ptr<char[]>(new char[size]));
        m_bytesReserved += size;
        if (ownBlock)
            return new (m_blocks.back().get()) RowHeader;
        m_free = m_blocks.back().get();
        m_freeBytes = size;
    }
    auto *header = new (m_free) RowHeader;
    m_free += needed;
    m_freeBytes -= needed;
    return header;
}

void PriceTable::setRow(int row, const RowTexts &texts)
{
    assert(row >= 0);
    std::size_t total = 0;
    for (const auto text : texts)
        total += text.size();
    // Offsets are 32 bits to keep millions of rows small; a row of 4 GiB is refused, not cut.
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Eine Zeile der Preisliste ist zu lang.");

    if (static_cast<std::size_t>(row) >= m_rows.size())
        m_rows.resize(static_cast<std::size_t>(row) + 1, nullptr);
    // The texts may be views into this table's own rows (setCell): they are copied before the
    // row is pointed at its new bytes, and the old bytes stay where they are.
    RowHeader *header = allocateRow(total);
    char *out = reinterpret_cast<char *>(header + 1);
    std::uint32_t end = 0;
    for (std::size_t column = 0; column < texts.size(); ++column) {
        if (!texts[column].empty())
            std::memcpy(out + end, texts[column].data(), texts[column].size());
        end += static_cast<std::uint32_t>(texts[column].size());
        header->ends[column] = end;
    }
    m_rows[static_cast<std::size_t>(row)] = header;
}

void PriceTable::setCell(int column, int row, std::string_view text)
{
    if (column < 0 || column >= ColumnCount)
        return;
    RowTexts texts;
    for (int c = 0; c < ColumnCount; ++c)
        texts[static_cast<std::size_t>(c)] = c == column ? text : cell(c, row);
    setRow(row, texts);
}

void PriceTable::clearCells()
{
    std::vector<const RowHeader *>().swap(m_rows); // gives the memory back, not just the contents
    std::vector<std::unique_ptr<char[]>>().swap(m_blocks);
    m_free = nullptr;
    m_freeBytes = 0;
    m_bytesReserved = 0;
}

} // namespace pricelist
