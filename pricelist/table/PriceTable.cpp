/*
 * Keeps the cell texts of a price list in large mapped blocks and finds each row through pages of
 * places. Writing a row copies six end offsets and the texts into a block, then stores that
 * address as the row's place; reading goes from directory to page to row and returns views into
 * the block. A place of 0 means no row, so new pages must be zero. Rows can also be taken over
 * from another table, or borrowed from a shared one by copying places alone.
 */
#include "pricelist/table/PriceTable.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace pricelist {

// Blocks are aligned to the 2 MiB pages that Linux can map in one go. Filling a million rows
// otherwise takes tens of thousands of page faults, which cost a third of a load.
PriceTable::Block::Block(std::size_t size)
{
    constexpr std::size_t LargePage = PriceTable::BlockSize;
    m_size = (size + LargePage - 1) / LargePage * LargePage;
    // One large page more than needed is mapped, so that an aligned stretch of m_size bytes lies
    // inside. If 2 MiB are wanted and the mapping runs from 5 to 9 MiB, the block is 6 to 8 MiB
    // and both ends are unmapped again.
    void *mapped = ::mmap(nullptr, m_size + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + LargePage - 1) / LargePage * LargePage;
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::size_t after = start + m_size + LargePage - (aligned + m_size))
        ::munmap(reinterpret_cast<void *>(aligned + m_size), after);
    m_data = reinterpret_cast<char *>(aligned);
#if defined(MADV_HUGEPAGE)
    ::madvise(m_data, m_size, MADV_HUGEPAGE);
#endif
}

PriceTable::Block::~Block()
{
    if (m_data)
        ::munmap(m_data, m_size);
}

// Overwrites the first byte of every system page with 0, so it is only for blocks that hold no
// rows yet.
void PriceTable::Block::touch()
{
    // A read would map the shared zero page; only a write has the page provided.
    static const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < m_size; at += pageSize)
        reinterpret_cast<volatile char *>(m_data)[at] = 0;
}

namespace {

template<typename End>
std::string_view cellOf(const char *header, int column)
{
    End ends[ColumnCount];
    // Copied out, as a header is only sure to start at an even address, which is too loose for
    // reading 32-bit offsets in place.
    std::memcpy(ends, header, sizeof ends);
    const char *texts = header + sizeof ends;
    // Each entry is where its column's text ends, counted from the first text byte: lengths 3, 0
    // and 2 give ends 3, 3 and 5, so column 2 starts at 3 and is 2 bytes long.
    const End begin = column == 0 ? 0 : ends[column - 1];
    return std::string_view(texts + begin, static_cast<std::size_t>(ends[column] - begin));
}

template<typename End>
RowTexts rowOf(const char *header)
{
    End ends[ColumnCount];
    std::memcpy(ends, header, sizeof ends);
    const char *texts = header + sizeof ends;
    RowTexts row;
    End begin = 0;
    for (std::size_t column = 0; column < row.size(); ++column) {
        row[column] = std::string_view(texts + begin, static_cast<std::size_t>(ends[column] - begin));
        begin = ends[column];
    }
    return row;
}

// Writes each value followed by its tail behind the room left for the offsets, and the offsets
// last. Returns false as soon as `betweenSlices` does, with the offsets unwritten; without a
// callback the copy cannot be stopped.
template<typename End>
bool writeRowAt(char *header, const RowTexts &values, const RowTexts &tails,
                const PriceTable::BetweenSlices &betweenSlices)
{
    End ends[ColumnCount];
    char *out = header + sizeof ends;
    std::size_t end = 0;
    for (std::size_t column = 0; column < values.size(); ++column) {
        const std::string_view text = values[column];
        if (!betweenSlices || text.size() <= PriceTable::CopySliceBytes) {
            if (!text.empty())
                std::memcpy(out + end, text.data(), text.size());
        } else {
            for (std::size_t done = 0; done < text.size(); done += PriceTable::CopySliceBytes) {
                const std::size_t slice = std::min(PriceTable::CopySliceBytes, text.size() - done);
                std::memcpy(out + end + done, text.data() + done, slice);
                if (!betweenSlices(text.substr(done, slice)))
                    return false;
            }
        }
        end += text.size();
        if (const std::string_view tail = tails[column]; !tail.empty()) {
            std::memcpy(out + end, tail.data(), tail.size());
            end += tail.size();
        }
        ends[column] = static_cast<End>(end);
    }
    std::memcpy(header, ends, sizeof ends);
    return true;
}

} // namespace

// The directory has its full size from the start, all entries null, so adding a page never moves
// it under a reader.
PriceTable::PriceTable() : m_placeDirectory(new std::atomic<RowPlace *>[MaxPlacePages]())
{
}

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

RowTexts PriceTable::row(int row) const
{
    // Loaded once, so all texts come from the same writing of the row, even if it is rewritten
    // meanwhile.
    const RowPlace place = placeOf(row);
    if (!place)
        return {};
    const auto *header = reinterpret_cast<const char *>(place & ~WideHeader);
    return place & WideHeader ? rowOf<std::uint32_t>(header) : rowOf<std::uint16_t>(header);
}

PriceTable::RowPlace PriceTable::placeOf(int row) const
{
    if (row < 0)
        return 0;
    const std::size_t page = static_cast<std::size_t>(row) / PlacesPerPage;
    if (!m_placeDirectory || page >= MaxPlacePages)
        return 0;
    RowPlace *const places = m_placeDirectory[page].load(std::memory_order_acquire);
    if (!places)
        return 0;
    // Pairs with the release stores in setRow and adoptRows: whoever sees the place also sees the
    // header and texts written before it.
    return std::atomic_ref<RowPlace>(places[static_cast<std::size_t>(row) % PlacesPerPage]).load(std::memory_order_acquire);
}

void PriceTable::addPlacePage(Block page)
{
    if (!m_placeDirectory)
        m_placeDirectory.reset(new std::atomic<RowPlace *>[MaxPlacePages]()); // a table moved from
    m_bytesReserved += page.size();
    m_placePages.reserve(m_placePages.size() + 1);
    m_placePages.push_back(std::move(page));
    m_placeDirectory[m_placePages.size() - 1].store(reinterpret_cast<RowPlace *>(m_placePages.back().get()),
                                                    std::memory_order_release);
}

// The directory entry goes before the page is unmapped, but nothing waits for readers, so no other
// thread may be reading meanwhile.
void PriceTable::dropLastPlacePage()
{
    m_placeDirectory[m_placePages.size() - 1].store(nullptr, std::memory_order_relaxed);
    m_bytesReserved -= m_placePages.back().size();
    m_placePages.pop_back();
}

// Supplied blocks must be all zero and of BlockSize: setRow also uses them as place pages, where 0
// stands for no row, and allocate counts on the size.
PriceTable::Block PriceTable::newBlock()
{
    if (std::optional<Block> supplied = m_blockSupply ? m_blockSupply() : std::nullopt)
        return std::move(*supplied);
    return Block(BlockSize); // mapped anew, so all zero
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
            m_blocks.emplace_back(bytes);
            m_bytesReserved += m_blocks.back().size();
            return m_blocks.back().get();
        }
        // The rest of the current block is left unused. The repeated call is sure to fit, as a new
        // block starts at an even address and the row takes a quarter of it at most.
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(newBlock());
        m_bytesReserved += BlockSize;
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
    setRow(row, texts, {}, {});
}

// Takes new memory on every call, even when replacing a row, so views of the old texts stay valid
// until the blocks are freed. An exception or a stopped copy leaves the row's place unchanged.
// m_rowCount is not updated here.
bool PriceTable::setRow(int row, const RowTexts &values, const RowTexts &tails, const BetweenSlices &betweenSlices)
{
    assert(row >= 0);
    std::size_t total = 0;
    for (std::size_t column = 0; column < values.size(); ++column)
        total += values[column].size() + tails[column].size();
    // Offsets are 32 bits at most; a row of 4 GiB is refused, not cut.
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Eine Zeile der Preisliste ist zu lang.");

    const std::size_t page = static_cast<std::size_t>(row) / PlacesPerPage;
    while (m_placePages.size() <= page)
        addPlacePage(newBlock()); // all zero: no row written
    // The texts may be views into this table's own rows (setCell): they are copied before the
    // row is pointed at its new bytes, and the old bytes stay where they are.
    const bool wide = total > std::numeric_limits<std::uint16_t>::max();
    // Up to 65,535 text bytes the offsets take 12 bytes in all; a row of 70,000 needs 32-bit ones,
    // 24 bytes, so 70,024 are allocated.
    const std::size_t headerBytes = (wide ? sizeof(std::uint32_t) : sizeof(std::uint16_t)) * ColumnCount;
    char *header = allocate(headerBytes + total);
    // Only a finished row is pointed at: one stopped in the middle stays as it was, and its
    // bytes are left behind like those of a rewritten row.
    const bool written = wide ? writeRowAt<std::uint32_t>(header, values, tails, betweenSlices)
                              : writeRowAt<std::uint16_t>(header, values, tails, betweenSlices);
    if (!written)
        return false;
    RowPlace &place = reinterpret_cast<RowPlace *>(m_placePages[page].get())[static_cast<std::size_t>(row) % PlacesPerPage];
    std::atomic_ref<RowPlace>(place).store(reinterpret_cast<RowPlace>(header) | (wide ? WideHeader : 0),
                                           std::memory_order_release);
    if (row != CaptionRow)
        for (std::size_t column = 0; column < values.size(); ++column)
            noteLength(int(column), row, values[column].size() + tails[column].size());
    return true;
}

// Keeps the column's entries by descending length, so the last is the one to beat. A row already
// listed has its own entry replaced and never takes two; otherwise the last drops out: with 30 and
// 20 at the end, 25 displaces 20.
void PriceTable::noteLength(int column, int row, std::size_t bytes)
{
    LongestCells &longest = m_longest[static_cast<std::size_t>(column)];
    // Nearly every cell is shorter than the shortest kept: one comparison, as the load wants.
    if (bytes <= longest.back().bytes)
        return;
    auto place = std::find_if(longest.begin(), longest.end(), [row](const LongCell &cell) { return cell.row == row; });
    if (place == longest.end())
        place = longest.end() - 1;
    *place = LongCell{bytes, row};
    std::stable_sort(longest.begin(), longest.end(),
                     [](const LongCell &a, const LongCell &b) { return a.bytes > b.bytes; });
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

// Unmaps all place pages and blocks, which ends every view into them. The directory stays for
// reuse, and m_rowCount keeps its value.
void PriceTable::clearCells()
{
    m_lentSource.reset();
    m_lentFirstRow = 0;
    m_lentPagesFrom = 0;
    if (m_placeDirectory) {
        for (std::size_t page = 0; page < m_placePages.size(); ++page)
            m_placeDirectory[page].store(nullptr, std::memory_order_relaxed);
    }
    std::vector<Block>().swap(m_placePages); // gives the memory back, not just the contents
    std::vector<Block>().swap(m_blocks);
    m_free = nullptr;
    m_freeBytes = 0;
    m_bytesReserved = 0;
    m_longest = {};
}

// Points this table's rows at the other's bytes: with firstRow 100, its row 3 becomes row 103.
// Rows it never wrote are passed over. It may hold no lent rows, as their bytes belong to a third
// table, which the final clearCells lets go.
void PriceTable::adoptRows(PriceTable &&other, int firstRow, int count)
{
    assert(firstRow >= 0 && count >= 0 && !other.hasLentRows());
    for (int row = 0; row < count; ++row) {
        const RowPlace adopted = other.placeOf(row);
        if (!adopted)
            continue;
        const std::size_t at = static_cast<std::size_t>(firstRow) + static_cast<std::size_t>(row);
        while (m_placePages.size() <= at / PlacesPerPage)
            addPlacePage(Block(BlockSize));
        RowPlace &place = reinterpret_cast<RowPlace *>(m_placePages[at / PlacesPerPage].get())[at % PlacesPerPage];
        std::atomic_ref<RowPlace>(place).store(adopted, std::memory_order_release);
    }
    for (std::size_t column = 0; column < other.m_longest.size(); ++column)
        for (const LongCell &cell : other.m_longest[column])
            if (cell.row >= 0 && cell.row < count)
                noteLength(int(column), firstRow + cell.row, cell.bytes);
    // The blocks move as they are: the rows' bytes never move.
    for (Block &block : other.m_blocks) {
        m_bytesReserved += block.size();
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(std::move(block));
    }
    other.clearCells();
}

// Prepares, without touching this table, place pages in which row firstRow + k points at the
// source's row sourceRows[k]; no text is copied. The result shares ownership of the source, which
// keeps those bytes alive.
std::optional<PriceTable::LentRows> PriceTable::lendRows(std::shared_ptr<const PriceTable> source,
                                                          const std::vector<int> &sourceRows, int firstRow,
                                                          const std::stop_token &stop)
{
    constexpr std::size_t RowsBetweenStopChecks = 16384;
    LentRows lent;
    lent.m_firstRow = std::max(firstRow, 0);
    lent.m_rowCount = static_cast<int>(sourceRows.size());
    const std::size_t first = static_cast<std::size_t>(lent.m_firstRow);
    const std::size_t firstPage = first / PlacesPerPage;
    const std::size_t end = first + sourceRows.size();
    // Counted from the page firstRow falls in: if a page held 1,000 places, 700 rows from 2,500 on
    // would end at 3,199 and need pages 2 and 3, so 2.
    const std::size_t pages = end == first ? 0 : (end - 1) / PlacesPerPage + 1 - firstPage;
    lent.m_placePages.reserve(pages);
    for (std::size_t page = 0; page < pages; ++page)
        lent.m_placePages.emplace_back(BlockSize);
    for (std::size_t k = 0; k < sourceRows.size(); ++k) {
        if (k % RowsBetweenStopChecks == 0 && stop.stop_requested())
            return std::nullopt;
        const std::size_t row = first + k;
        reinterpret_cast<RowPlace *>(lent.m_placePages[row / PlacesPerPage - firstPage].get())[row % PlacesPerPage] =
            source->placeOf(sourceRows[k]);
    }
    lent.m_source = std::move(source);
    return lent;
}

// Replaces lent rows shown before, and with an empty `rows` leaves it at that. Places are changed
// by plain writes here, so no other thread may read the table meanwhile.
void PriceTable::showLentRows(LentRows rows)
{
    returnLentRows();
    if (!rows.m_source)
        return;
    const std::size_t first = static_cast<std::size_t>(rows.m_firstRow);
    const std::size_t firstPage = first / PlacesPerPage;
    const std::size_t inFirstPage = first % PlacesPerPage;
    // This table's own rows from the first lent one on are hidden for good, as rows written
    // over are; so are the pages that hold only such rows.
    const std::size_t keptPages = firstPage + (inFirstPage != 0 ? 1 : 0);
    while (m_placePages.size() > keptPages)
        dropLastPlacePage();
    while (m_placePages.size() < keptPages)
        addPlacePage(Block(BlockSize));
    std::size_t lentPage = 0;
    if (inFirstPage != 0 && !rows.m_placePages.empty()) {
        // The page where the lent rows begin holds rows of this table too: its places are copied.
        auto *own = reinterpret_cast<RowPlace *>(m_placePages[firstPage].get());
        const auto *lent = reinterpret_cast<const RowPlace *>(rows.m_placePages.front().get());
        // The whole rest of the page is copied, zeros behind the last lent row included, so that
        // no own row shows through there.
        std::copy(lent + inFirstPage, lent + PlacesPerPage, own + inFirstPage);
        lentPage = 1;
    }
    m_lentPagesFrom = m_placePages.size();
    for (; lentPage < rows.m_placePages.size(); ++lentPage)
        addPlacePage(std::move(rows.m_placePages[lentPage]));
    m_lentFirstRow = rows.m_firstRow;
    m_lentSource = std::move(rows.m_source);
    m_rowCount = rows.m_firstRow + rows.m_rowCount;
}

// Takes the lent rows away, but does not bring back the own rows they hid: the table then ends
// where the lent rows began.
void PriceTable::returnLentRows()
{
    if (!m_lentSource)
        return;
    while (m_placePages.size() > m_lentPagesFrom)
        dropLastPlacePage();
    const std::size_t first = static_cast<std::size_t>(m_lentFirstRow);
    if (const std::size_t inFirstPage = first % PlacesPerPage; inFirstPage != 0 && first / PlacesPerPage < m_placePages.size()) {
        auto *own = reinterpret_cast<RowPlace *>(m_placePages[first / PlacesPerPage].get());
        // These places point into the source's bytes, so they must be gone before m_lentSource is
        // let go.
        std::fill(own + inFirstPage, own + PlacesPerPage, RowPlace{0});
    }
    m_rowCount = m_lentFirstRow;
    m_lentSource.reset();
    m_lentFirstRow = 0;
    m_lentPagesFrom = 0;
}

} // namespace pricelist
