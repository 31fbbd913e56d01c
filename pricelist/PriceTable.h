#pragma once

#include "pricelist/GridColumns.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pricelist {

using RowTexts = std::array<std::string_view, ColumnCount>;

// The grid's cells as Windows-1252 bytes, six to a row, kept compactly because a list may
// have millions of rows: the rows lie back to back in large blocks of memory, each row its
// six cell ends followed by its texts, and a row is found through one pointer. Nothing is
// allocated per row. A rewritten row leaves its old bytes behind until the cells are cleared.
// Cells may be written beyond the row count; they are kept and show once the count reaches them.
//
// One thread may write rows while others read rows written before: a row is found through
// pages of places that never move, and its place is stored only once its texts are in, so a
// reader that learnt of a row from the writer (a count handed over with release and acquire)
// sees it whole. Clearing, the row count and setCell belong to one thread with no writer at work.
class PriceTable
{
public:
    PriceTable();
    PriceTable(PriceTable &&) = default;
    PriceTable &operator=(PriceTable &&) = default;

    // The text last written to the cell, or empty. Valid until the cells are cleared.
    std::string_view cell(int column, int row) const;
    // All six cells of a row at once, for a pass that looks at several of them.
    RowTexts row(int row) const;
    void setCell(int column, int row, std::string_view text);
    void setRow(int row, const RowTexts &texts);
    // Called after every slice of a cell of many megabytes as it is copied, with the bytes of
    // the slice; returning false stops the copy.
    using BetweenSlices = std::function<bool(std::string_view copied)>;
    static constexpr std::size_t CopySliceBytes = 1 << 20;
    // setRow in slices, `betweenSlices` after each: false if it stopped the copy, and the row
    // is then left as it was. `betweenSlices` must not touch this table when it returns true.
    // Each cell's text is its value followed by its tail (a price's " € "), joined here so that
    // a value of megabytes is not copied once more only to have a few bytes added.
    bool setRow(int row, const RowTexts &values, const RowTexts &tails, const BetweenSlices &betweenSlices);

    int rowCount() const { return m_rowCount; }
    void setRowCount(int rowCount) { m_rowCount = rowCount; }

    // Empties every cell and gives their memory back; the row count stays.
    void clearCells();

    // Bytes taken from the system for the cells, for the tests of the table's growth.
    std::size_t bytesReserved() const { return m_bytesReserved; }

    // Rows are gathered in blocks of this size; a larger row gets a block of its own.
    static constexpr std::size_t BlockSize = 2 << 20;

    // Memory mapped from the system for this table alone, so that clearing the cells gives
    // it back at once, whatever the allocator would keep.
    class Block
    {
    public:
        explicit Block(std::size_t size);
        Block(Block &&other) noexcept : m_data(std::exchange(other.m_data, nullptr)), m_size(other.m_size) { }
        Block &operator=(Block &&) = delete;
        ~Block();
        char *get() const { return m_data; }
        std::size_t size() const { return m_size; }
        // Has the system provide every page now, on the calling thread, rather than at the
        // first write into each.
        void touch();

    private:
        char *m_data;
        std::size_t m_size;
    };
    // Where the writer takes its next block of BlockSize from, when set: a thread with time
    // to spare can have the pages provided ahead of the writer, whose time the system's
    // clearing of fresh pages would otherwise take. Nothing means a block is mapped here.
    using BlockSupply = std::function<std::optional<Block>()>;
    void setBlockSupply(BlockSupply supply) { m_blockSupply = std::move(supply); }

private:
    // Where a row lies: the address of its header, whose lowest bit tells the header's kind.
    // Nearly every row is shorter than 64 KiB and keeps its six ends in 16 bits each; a
    // longer one keeps them in 32 bits.
    using RowPlace = std::uintptr_t;
    static constexpr RowPlace WideHeader = 1;

    // Room for `bytes` bytes at an even address.
    char *allocate(std::size_t bytes);

    std::vector<Block> m_blocks;
    BlockSupply m_blockSupply;
    char *m_free = nullptr;        // the unused end of the last block
    std::size_t m_freeBytes = 0;
    std::size_t m_bytesReserved = 0;
    // The rows' places, in pages that are never moved or copied as the table grows; 0 for a
    // row never written.
    static constexpr std::size_t PlacesPerPage = BlockSize / sizeof(RowPlace);
    // Enough pages for every row an int can number: the directory is never reallocated under
    // a reader, as a growing vector of pages would be.
    static constexpr std::size_t MaxPlacePages = std::size_t(std::numeric_limits<int>::max()) / PlacesPerPage + 1;
    RowPlace placeOf(int row) const;
    std::vector<Block> m_placePages; // owned here, in the order of the directory
    std::unique_ptr<std::atomic<RowPlace *>[]> m_placeDirectory;
    int m_rowCount = 0;
};

} // namespace pricelist
