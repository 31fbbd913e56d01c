#pragma once

#include "pricelist/table/GridColumns.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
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
// sees it whole. Clearing, the row count, setCell and lent rows belong to one thread with no
// writer at work.
class PriceTable
{
public:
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

    // Empties every cell and gives their memory back; the row count stays. Lent rows go too.
    void clearCells();

    // The rows holding a column's longest texts by bytes, longest first (row -1 where fewer
    // rows were written), the caption row aside. The printed pages measure these beside a
    // sample of their rows rather than every row of a long list. Kept as rows are written: a
    // row rewritten shorter keeps its place, and a row beyond the row count may be among them.
    static constexpr std::size_t LongestKept = 4;
    struct LongCell
    {
        std::size_t bytes = 0;
        int row = -1;
    };
    using LongestCells = std::array<LongCell, LongestKept>;
    const LongestCells &longestCells(int column) const { return m_longest[static_cast<std::size_t>(column)]; }

    // Rows of another table shown as this table's last rows without copying their bytes: the
    // gone articles of a comparison, which the older list's table holds anyway. Made on any
    // thread (it only reads the other table), shown in one quick step on the table's own.
    class LentRows
    {
    public:
        LentRows() = default;
        int firstRow() const { return m_firstRow; }
        int rowCount() const { return m_rowCount; }

    private:
        friend class PriceTable;
        std::shared_ptr<const PriceTable> m_source; // kept alive while its rows are shown
        int m_firstRow = 0;
        int m_rowCount = 0;
        // The rows' places, as this table keeps its own: page i covers the rows from
        // (firstRow / PlacesPerPage + i) * PlacesPerPage on.
        std::vector<Block> m_placePages;
    };
    // Rows `sourceRows` of `source`, to be shown as rows firstRow, firstRow + 1, ... of a table.
    // `source` must not change while it is lent. nullopt once `stop` is requested, which is
    // looked at every few thousand rows.
    static std::optional<LentRows> lendRows(std::shared_ptr<const PriceTable> source, const std::vector<int> &sourceRows,
                                            int firstRow, const std::stop_token &stop = {});
    // Shows them in place of whatever this table holds from their first row on, and sets the
    // row count to their end; rows lent before are given back first. Costs at most a page of
    // places copied, whatever the number of rows.
    void showLentRows(LentRows rows);
    // Gives the lent rows back: the row count goes back to the first of them, and what showing
    // them took is given back, as is the other table unless someone else holds it.
    void returnLentRows();
    bool hasLentRows() const { return m_lentSource != nullptr; }

    // Takes over rows 0 to count - 1 of `other`, a table without lent rows, as rows firstRow,
    // firstRow + 1, ... of this one: their bytes stay where they are, and only their places
    // are written, so joining the two halves of a list read side by side costs next to nothing.
    // Rows of this table from firstRow on are written over; the row count stays.
    void adoptRows(PriceTable &&other, int firstRow, int count);

    // Bytes taken from the system for the cells, for the tests of the table's growth.
    std::size_t bytesReserved() const { return m_bytesReserved; }

    // Rows are gathered in blocks of this size; a larger row gets a block of its own.
    static constexpr std::size_t BlockSize = 2 << 20;

    // Where the writer takes its next block of BlockSize from, when set, for rows and for
    // their places: a thread with time to spare can have the pages provided ahead of the
    // writer, whose time the system's providing of fresh pages would otherwise take. A block
    // supplied must be all zero. Nothing means a block is mapped here.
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
    Block newBlock(); // of BlockSize, all zero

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
    void noteLength(int column, int row, std::size_t bytes);
    std::array<LongestCells, ColumnCount> m_longest{};
    // Every change to m_placePages goes through these two, which keep the directory in step.
    void addPlacePage(Block page);
    void dropLastPlacePage();

    // Lent rows: from m_lentFirstRow on, in place pages from m_lentPagesFrom on and in the
    // page before that where they begin inside it.
    std::shared_ptr<const PriceTable> m_lentSource;
    int m_lentFirstRow = 0;
    std::size_t m_lentPagesFrom = 0;
};

} // namespace pricelist
