#include "pricelist/PriceTable.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <sys/mman.h>

namespace pricelist {

namespace {

// Blocks are aligned to the 2 MiB pages that Linux can map in one go. Filling a million rows
// otherwise takes tens of thousands of page faults, which cost a third of a load.
char *allocateBlock(std::size_t size, std::size_t &bytesReserved)
{
    constexpr std::size_t LargePage = PriceTable::BlockSize;
    const std::size_t rounded = (size + LargePage - 1) / LargePage * LargePage;
    void *block = std::aligned_alloc(LargePage, rounded);
    if (!block)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    ::madvise(block, rounded, MADV_HUGEPAGE);
#endif
    bytesReserved += rounded;
    return static_cast<char *>(block);
}

} // namespace

void PriceTable::BlockFree::operator()(char *block) const
{
    std::free(block);
}

namespace {

template<typename End>
std::string_view cellOf(const char *header, int column)
{
    End ends[ColumnCount];
    std::memcpy(ends, header, sizeof ends);
    const char *texts = header + sizeof ends;
    const End begin = column == 0 ? 0 : ends[column - 1];
    return std::string_view(texts + begin, static_cast<std::size_t>(ends[column] - begin));
}

template<typename End>
void writeRowAt(char *header, const RowTexts &texts)
{
    End ends[ColumnCount];
    char *out = header + sizeof ends;
    std::size_t end = 0;
    for (std::size_t column = 0; column < texts.size(); ++column) {
        if (!texts[column].empty())
            std::memcpy(out + end, texts[column].data(), texts[column].size());
        end += texts[column].size();
        ends[column] = static_cast<End>(end);
    }
    std::memcpy(header, ends, sizeof ends);
}

} // namespace

std::string_view PriceTable::cell(int column, int row) const
{
    if (column < 0 || column >= ColumnCount)
        return {};
    const RowPlace place = placeOf(row);
    if (!place)
        return {};
    const auto *header = reinterpret_cast<const char *>(place & ~WideHeader);
    return place & WideHeader ? cellOf<std::uint32_t>(header, column) : cellOf<std::uint16_t>(header, column);
}

PriceTable::RowPlace PriceTable::placeOf(int row) const
{
    if (row < 0)
        return 0;
    const std::size_t page = static_cast<std::size_t>(row) / PlacesPerPage;
    if (page >= m_placePages.size())
        return 0;
    return reinterpret_cast<const RowPlace *>(m_placePages[page].get())[static_cast<std::size_t>(row) % PlacesPerPage];
}

char *PriceTable::allocate(std::size_t bytes)
{
    // Rows start at even addresses: the lowest bit of a row's place is free for WideHeader.
    const std::size_t skip = reinterpret_cast<std::uintptr_t>(m_free) % 2;
    if (!m_free || skip + bytes > m_freeBytes) {
        // A row that would take much of a block gets one of its own, and the current block
        // stays open for the rows after it.
        if (bytes > BlockSize / 4) {
            m_blocks.reserve(m_blocks.size() + 1);
            m_blocks.push_back(Block(allocateBlock(bytes, m_bytesReserved)));
            return m_blocks.back().get();
        }
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(Block(allocateBlock(BlockSize, m_bytesReserved)));
        m_free = m_blocks.back().get();
        m_freeBytes = BlockSize;
        return allocate(bytes);
    }
    char *start = m_free + skip;
    m_free = start + bytes;
    m_freeBytes -= skip + bytes;
    return start;
}

void PriceTable::setRow(int row, const RowTexts &texts)
{
    assert(row >= 0);
    std::size_t total = 0;
    for (const auto text : texts)
        total += text.size();
    // Offsets are 32 bits at most; a row of 4 GiB is refused, not cut.
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Eine Zeile der Preisliste ist zu lang.");

    const std::size_t page = static_cast<std::size_t>(row) / PlacesPerPage;
    while (m_placePages.size() <= page) {
        m_placePages.reserve(m_placePages.size() + 1);
        m_placePages.push_back(Block(allocateBlock(BlockSize, m_bytesReserved)));
        std::memset(m_placePages.back().get(), 0, BlockSize);
    }
    // The texts may be views into this table's own rows (setCell): they are copied before the
    // row is pointed at its new bytes, and the old bytes stay where they are.
    const bool wide = total > std::numeric_limits<std::uint16_t>::max();
    const std::size_t headerBytes = (wide ? sizeof(std::uint32_t) : sizeof(std::uint16_t)) * ColumnCount;
    char *header = allocate(headerBytes + total);
    if (wide)
        writeRowAt<std::uint32_t>(header, texts);
    else
        writeRowAt<std::uint16_t>(header, texts);
    reinterpret_cast<RowPlace *>(m_placePages[page].get())[static_cast<std::size_t>(row) % PlacesPerPage] =
        reinterpret_cast<RowPlace>(header) | (wide ? WideHeader : 0);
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
    std::vector<Block>().swap(m_placePages); // gives the memory back, not just the contents
    std::vector<Block>().swap(m_blocks);
    m_free = nullptr;
    m_freeBytes = 0;
    m_bytesReserved = 0;
}

} // namespace pricelist
