#include "pricelist/PriceTable.h"

#include <cassert>
#include <limits>
#include <stdexcept>

namespace pricelist {

std::string_view PriceTable::cell(int column, int row) const
{
    if (row < 0 || column < 0 || column >= ColumnCount || static_cast<std::size_t>(row) >= m_rows.size())
        return {};
    const PackedRow &packed = m_rows[static_cast<std::size_t>(row)];
    const std::uint32_t begin = column == 0 ? 0 : packed.ends[static_cast<std::size_t>(column - 1)];
    const std::uint32_t end = packed.ends[static_cast<std::size_t>(column)];
    return std::string_view(packed.bytes).substr(begin, end - begin);
}

PriceTable::PackedRow &PriceTable::rowForWriting(int row)
{
    assert(row >= 0);
    if (static_cast<std::size_t>(row) >= m_rows.size())
        m_rows.resize(static_cast<std::size_t>(row) + 1);
    return m_rows[static_cast<std::size_t>(row)];
}

void PriceTable::setRow(int row, const RowTexts &texts)
{
    std::size_t total = 0;
    for (const auto text : texts)
        total += text.size();
    // Offsets are 32 bits to keep a million rows small; a row of 4 GiB is refused, not cut.
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Eine Zeile der Preisliste ist zu lang.");

    std::string bytes;
    bytes.reserve(total); // exactly one allocation of exactly the row's size
    std::array<std::uint32_t, ColumnCount> ends{};
    for (std::size_t column = 0; column < texts.size(); ++column) {
        bytes.append(texts[column]);
        ends[column] = static_cast<std::uint32_t>(bytes.size());
    }

    PackedRow &packed = rowForWriting(row);
    packed.bytes = std::move(bytes);
    packed.ends = ends;
}

void PriceTable::setCell(int column, int row, std::string_view text)
{
    if (column < 0 || column >= ColumnCount)
        return;
    RowTexts texts;
    for (int c = 0; c < ColumnCount; ++c)
        texts[static_cast<std::size_t>(c)] = c == column ? text : cell(c, row);
    // setRow builds the new bytes before it replaces the old, so the views above stay valid
    setRow(row, texts);
}

void PriceTable::clearCells()
{
    std::deque<PackedRow>().swap(m_rows); // gives the memory back, not just the contents
}

} // namespace pricelist
