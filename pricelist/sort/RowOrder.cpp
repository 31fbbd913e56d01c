#include "pricelist/sort/RowOrder.h"

#include "pricelist/table/LargePages.h"
#include "pricelist/sort/ParallelSort.h"
#include "pricelist/sort/SortKeys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>

namespace pricelist {

namespace {

constexpr std::size_t PieceBytes = 16;

std::vector<int> fileOrder(int rowCount)
{
    std::vector<int> rows(static_cast<std::size_t>(std::max(rowCount - 1, 0)));
    std::iota(rows.begin(), rows.end(), 1);
    return rows;
}

} // namespace

void RowOrder::reset()
{
    m_explicit = false;
    std::vector<int>().swap(m_rows);
    std::vector<int>().swap(m_shownOfGrid);
}

void RowOrder::setRows(std::vector<int> gridRows)
{
    m_explicit = true;
    m_rows = std::move(gridRows);
    int highest = 0;
    for (const int row : m_rows)
        highest = std::max(highest, row);
    m_shownOfGrid.assign(static_cast<std::size_t>(highest) + 1, -1);
    for (std::size_t shown = 0; shown < m_rows.size(); ++shown) {
        if (m_rows[shown] >= 0)
            m_shownOfGrid[static_cast<std::size_t>(m_rows[shown])] = static_cast<int>(shown);
    }
}

int RowOrder::shownRowCount(const PriceTable &table) const
{
    return m_explicit ? static_cast<int>(m_rows.size()) : std::max(table.rowCount() - 1, 0);
}

int RowOrder::gridRow(int shownRow) const
{
    if (shownRow < 0)
        return -1;
    if (!m_explicit)
        return shownRow + 1;
    return static_cast<std::size_t>(shownRow) < m_rows.size() ? m_rows[static_cast<std::size_t>(shownRow)] : -1;
}

int RowOrder::shownRow(int gridRow) const
{
    if (gridRow < 1)
        return -1;
    if (!m_explicit)
        return gridRow - 1;
    return static_cast<std::size_t>(gridRow) < m_shownOfGrid.size() ? m_shownOfGrid[static_cast<std::size_t>(gridRow)] : -1;
}

namespace {

// A cell's place in the sort: 16 bytes of its key (or its amount) and its row, which keeps
// ties in file order. Sorting these small records instead of comparing cell texts keeps a
// sort of a million rows to a few passes over memory; keys longer than 16 bytes are looked at
// further only where 16 bytes left a tie. Amounts and texts are sorted apart, amounts first.
struct SortEntry
{
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t row;
    std::uint32_t aux; // while keys are made: ExactKey or InexactKey for an amount; while ties are looked at: its run
};

constexpr std::uint32_t ExactKey = 1;
constexpr std::uint32_t InexactKey = 2;

bool operator<(const SortEntry &a, const SortEntry &b)
{
    if (a.high != b.high)
        return a.high < b.high;
    if (a.low != b.low)
        return a.low < b.low;
    return a.row < b.row;
}

bool sameKey(const SortEntry &a, const SortEntry &b)
{
    return a.high == b.high && a.low == b.low;
}

std::uint64_t bigEndian(const unsigned char *bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Puts the key's next 16 bytes from `position` on into the entry; true when the key goes on.
bool loadTextPiece(SortEntry &entry, std::string_view text, SortKeyPosition &position)
{
    unsigned char piece[PieceBytes];
    const bool more = nextTextSortKeyPiece(text, position, piece, PieceBytes);
    entry.high = bigEndian(piece);
    entry.low = bigEndian(piece + 8);
    return more;
}

} // namespace

ColumnSort::ColumnSort(const PriceTable &table, int column, const std::stop_token &stop, unsigned threads)
    : m_column(column)
{
    const int rowCount = table.rowCount();
    const std::size_t dataRows = static_cast<std::size_t>(std::max(rowCount - 1, 0));
    if (rowCount < ParallelRows)
        threads = 1;
    threads = std::max(1u, threads);
    const bool prices = column >= FirstPriceColumn;
    // A row's stop check costs an atomic load; every so many rows it is nothing.
    constexpr std::size_t StopCheckRows = 16384;

    // Each thread makes the keys of a slice of the rows into that slice's place; the slices
    // are then moved together.
    const std::unique_ptr<SortEntry[]> entryRoom(new SortEntry[std::max<std::size_t>(dataRows, 1)]);
    SortEntry *const entries = entryRoom.get();
    adviseLargePages(entries, dataRows * sizeof(SortEntry));
    struct Slice
    {
        std::size_t begin = 0;
        std::size_t count = 0;
        std::vector<int> empty;
        bool anyLongKey = false;
        bool anyInexactAmount = false;
    };
    // Where each row's key was left off after its first piece, for the rows whose first pieces
    // tie: made with the first piece, by the threads that make the keys, rather than once more
    // on one thread when the ties are looked at.
    std::vector<SortKeyPosition> resumeAt(static_cast<std::size_t>(std::max(rowCount, 1)));
    std::vector<Slice> slices(threads);
    forEachPart(dataRows, threads, [&](unsigned index, std::size_t begin, std::size_t end) {
        Slice &slice = slices[index];
        slice.begin = begin;
        SortEntry *out = entries + begin;
        for (std::size_t i = begin; i < end; ++i) {
            if ((i - begin) % StopCheckRows == 0 && stop.stop_requested())
                return;
            const int row = static_cast<int>(i) + 1;
            const std::string_view text = table.cell(column, row);
            if (text.empty()) {
                slice.empty.push_back(row);
                continue;
            }
            SortEntry entry{0, 0, static_cast<std::uint32_t>(row), 0};
            if (prices) {
                if (const std::optional<PriceAmountReading> amount = readPriceAmount(text)) {
                    entry.high = amountSortKey(amount->value);
                    entry.aux = amount->exact ? ExactKey : InexactKey;
                    slice.anyInexactAmount = slice.anyInexactAmount || !amount->exact;
                    out[slice.count++] = entry;
                    continue;
                }
            }
            slice.anyLongKey = loadTextPiece(entry, text, resumeAt[static_cast<std::size_t>(row)]) || slice.anyLongKey;
            out[slice.count++] = entry;
        }
    });
    if (stop.stop_requested())
        return;
    std::size_t count = 0;
    bool anyLongKey = false;
    bool anyInexactAmount = false;
    std::vector<int> empty;
    for (Slice &slice : slices) {
        if (slice.begin != count)
            std::memmove(entries + count, entries + slice.begin, slice.count * sizeof(SortEntry));
        count += slice.count;
        anyLongKey = anyLongKey || slice.anyLongKey;
        anyInexactAmount = anyInexactAmount || slice.anyInexactAmount;
        if (empty.empty())
            empty.swap(slice.empty);
        else
            empty.insert(empty.end(), slice.empty.begin(), slice.empty.end());
    }
    SortEntry *const entriesEnd = entries + count;

    SortEntry *const texts = prices ? std::partition(entries, entriesEnd, [](const SortEntry &e) { return e.aux != 0; })
                                    : entries;
    const auto textBegin = static_cast<std::size_t>(texts - entries);
    if (!sortStoppable(entries, textBegin, stop, threads) || !sortStoppable(texts, count - textBegin, stop, threads))
        return;

    m_startsTieGroup.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        m_startsTieGroup[i] = i == 0 || i == textBegin || !sameKey(entries[i - 1], entries[i]);

    // Amounts whose doubles are the same but that may differ further along their digits (more
    // digits than a double holds, or beyond its range): such a run is put in order by all
    // their digits, ties in file order.
    if (anyInexactAmount) {
        const auto cellOf = [&](const SortEntry &e) { return table.cell(column, static_cast<int>(e.row)); };
        for (std::size_t first = 0; first < textBegin;) {
            std::size_t last = first + 1;
            while (last < textBegin && !m_startsTieGroup[last])
                ++last;
            SortEntry *const begin = entries + first;
            SortEntry *const end = entries + last;
            if (last - first > 1 && std::any_of(begin, end, [](const SortEntry &e) { return e.aux == InexactKey; })) {
                std::stable_sort(begin, end, [&](const SortEntry &a, const SortEntry &b) {
                    return compareAmounts(cellOf(a), cellOf(b)) < 0;
                });
                for (std::size_t i = first + 1; i < last; ++i)
                    m_startsTieGroup[i] = compareAmounts(cellOf(entries[i - 1]), cellOf(entries[i])) != 0;
            }
            first = last;
        }
    }

    // Ties in the first 16 bytes of keys that go on: sort each such run by the next 16 bytes,
    // and so on, until every run is a true tie or decided; each row's key goes on where its
    // last piece ended. The next pieces are read in row order, not in the runs' order: the
    // table is then read front to back, as memory is fastest read, instead of jumping about
    // a hundred megabytes for every entry.
    struct Run
    {
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Run> runs;
    const auto collectRuns = [&](std::size_t begin, std::size_t end, std::vector<Run> &into) {
        for (std::size_t first = begin; first < end;) {
            std::size_t last = first + 1;
            while (last < end && !m_startsTieGroup[last])
                ++last;
            // A key that has ended has zero bytes left in its piece: such a tie is final.
            if (last - first > 1 && (entries[first].low & 0xFF) != 0)
                into.push_back(Run{first, last});
            first = last;
        }
    };
    if (anyLongKey)
        collectRuns(textBegin, count, runs);
    std::vector<std::int32_t> entryOfRow;
    if (runs.empty())
        std::vector<SortKeyPosition>().swap(resumeAt);
    else
        entryOfRow.assign(static_cast<std::size_t>(rowCount), -1);
    // What a slice of the rows saw of each run: the first text, and whether another differed.
    enum : unsigned char { Unseen, Seen, Mixed };
    struct RunsSeen
    {
        std::vector<std::string_view> firstText;
        std::vector<unsigned char> state;
        std::vector<Run> next;
    };
    std::vector<RunsSeen> seenBySlice(threads);
    while (!runs.empty()) {
        for (std::size_t r = 0; r < runs.size(); ++r) {
            for (std::size_t i = runs[r].begin; i < runs[r].end; ++i) {
                entries[i].aux = static_cast<std::uint32_t>(r);
                entryOfRow[entries[i].row] = static_cast<std::int32_t>(i);
            }
        }
        // A run whose rows all hold the same text is a tie however far its keys go on: a note
        // column may hold one long text in thousands of rows. The rows are read in file order,
        // a slice of them a thread; their entries lie all over the sorted array, but two
        // threads seldom write the same cache line at once, and a list of German article
        // names ties most of its rows in their first 16 bytes, so this is much of the sort.
        forEachPart(dataRows, threads, [&](unsigned index, std::size_t begin, std::size_t end) {
            RunsSeen &seen = seenBySlice[index];
            seen.firstText.assign(runs.size(), {});
            seen.state.assign(runs.size(), Unseen);
            for (std::size_t i = begin; i < end; ++i) {
                if ((i - begin) % StopCheckRows == 0 && stop.stop_requested())
                    return;
                const int row = static_cast<int>(i) + 1;
                std::int32_t &entry = entryOfRow[static_cast<std::size_t>(row)];
                if (entry < 0)
                    continue;
                SortEntry &sortEntry = entries[static_cast<std::size_t>(entry)];
                const std::string_view text = table.cell(column, row);
                const std::size_t run = sortEntry.aux;
                if (seen.state[run] == Unseen)
                    seen.state[run] = Seen, seen.firstText[run] = text;
                else if (seen.state[run] == Seen && text != seen.firstText[run])
                    seen.state[run] = Mixed;
                loadTextPiece(sortEntry, text, resumeAt[static_cast<std::size_t>(row)]);
                entry = -1;
            }
        });
        if (stop.stop_requested())
            return;
        std::vector<unsigned char> mixed(runs.size(), 0);
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const std::string_view *first = nullptr;
            for (const RunsSeen &seen : seenBySlice) {
                if (seen.state.empty())
                    continue; // a slice that looked at no rows
                if (seen.state[r] == Mixed || (seen.state[r] == Seen && first && *first != seen.firstText[r])) {
                    mixed[r] = 1;
                    break;
                }
                if (seen.state[r] == Seen && !first)
                    first = &seen.firstText[r];
            }
        }
        forEachPart(runs.size(), threads, [&](unsigned index, std::size_t begin, std::size_t end) {
            std::vector<Run> &next = seenBySlice[index].next;
            next.clear();
            for (std::size_t r = begin; r < end; ++r) {
                if (!mixed[r])
                    continue; // stays one tie group, in row order
                if ((r - begin) % 1024 == 0 && stop.stop_requested())
                    return;
                const Run &run = runs[r];
                SortEntry *const runBegin = entries + run.begin;
                SortEntry *const runEnd = entries + run.end;
                // A run of few texts may stay in row order piece after piece.
                if (!std::is_sorted(runBegin, runEnd))
                    std::sort(runBegin, runEnd);
                for (std::size_t i = run.begin + 1; i < run.end; ++i)
                    m_startsTieGroup[i] = !sameKey(entries[i - 1], entries[i]);
                collectRuns(run.begin, run.end, next);
            }
        });
        if (stop.stop_requested())
            return;
        runs.clear();
        for (const RunsSeen &seen : seenBySlice)
            runs.insert(runs.end(), seen.next.begin(), seen.next.end());
    }
    std::vector<std::int32_t>().swap(entryOfRow);
    std::vector<SortKeyPosition>().swap(resumeAt);

    m_nonEmptyCount = count;
    m_ascending.resize(count + empty.size());
    forEachPart(count, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            m_ascending[i] = static_cast<int>(entries[i].row);
    });
    std::copy(empty.begin(), empty.end(), m_ascending.begin() + static_cast<std::ptrdiff_t>(count));
    m_rowCount = rowCount;
    m_complete = true;
}

std::vector<int> ColumnSort::rows(SortDirection direction) const
{
    switch (direction) {
    case SortDirection::FileOrder:
        return fileOrder(m_rowCount);
    case SortDirection::Ascending:
        return m_ascending;
    case SortDirection::Descending:
        break;
    }
    // The tie groups in reverse, each keeping file order inside; the empty cells stay last.
    std::vector<int> rows;
    rows.reserve(m_ascending.size());
    for (std::size_t end = m_nonEmptyCount; end > 0;) {
        std::size_t begin = end - 1;
        while (!m_startsTieGroup[begin])
            --begin;
        rows.insert(rows.end(), m_ascending.begin() + static_cast<std::ptrdiff_t>(begin),
                    m_ascending.begin() + static_cast<std::ptrdiff_t>(end));
        end = begin;
    }
    rows.insert(rows.end(), m_ascending.begin() + static_cast<std::ptrdiff_t>(m_nonEmptyCount), m_ascending.end());
    return rows;
}

std::vector<int> sortedRows(const PriceTable &table, int column, SortDirection direction)
{
    if (direction == SortDirection::FileOrder || column < 0 || column >= ColumnCount)
        return fileOrder(table.rowCount());
    return ColumnSort(table, column).rows(direction);
}

std::vector<int> gridRowsOf(std::vector<std::pair<int, int>> shownRanges, const std::vector<int> &order)
{
    std::sort(shownRanges.begin(), shownRanges.end());
    std::vector<int> rows;
    int next = 0; // shown rows below this are taken already
    for (const auto &[first, last] : shownRanges) {
        for (int shown = std::max(first, next); shown <= last; ++shown) {
            if (order.empty())
                rows.push_back(shown + 1);
            else if (static_cast<std::size_t>(shown) < order.size())
                rows.push_back(order[static_cast<std::size_t>(shown)]);
        }
        next = std::max(next, last + 1);
    }
    return rows;
}

} // namespace pricelist
