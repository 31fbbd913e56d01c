#include "pricelist/RowOrder.h"

#include "pricelist/LargePages.h"
#include "pricelist/SortKeys.h"

#include <algorithm>
#include <cstdint>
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
    std::uint32_t aux; // while keys are made: ExactAmount or InexactAmount for an amount; while ties are looked at: its run
};

constexpr std::uint32_t ExactAmount = 1;
constexpr std::uint32_t InexactAmount = 2;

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

ColumnSort::ColumnSort(const PriceTable &table, int column) : m_column(column)
{
    const int rowCount = table.rowCount();
    const bool prices = column >= FirstPriceColumn;
    std::vector<SortEntry> entries;
    std::vector<int> empty;
    entries.reserve(static_cast<std::size_t>(std::max(rowCount - 1, 0)));
    adviseLargePages(entries.data(), entries.capacity() * sizeof(SortEntry));
    bool anyLongKey = false;
    bool anyInexactAmount = false;
    for (int row = 1; row < rowCount; ++row) {
        const std::string_view text = table.cell(column, row);
        if (text.empty()) {
            empty.push_back(row);
            continue;
        }
        SortEntry entry{0, 0, static_cast<std::uint32_t>(row), 0};
        if (prices) {
            if (const std::optional<PriceAmountReading> amount = readPriceAmount(text)) {
                entry.high = amountSortKey(amount->value);
                entry.aux = amount->exact ? ExactAmount : InexactAmount;
                anyInexactAmount = anyInexactAmount || !amount->exact;
                entries.push_back(entry);
                continue;
            }
        }
        SortKeyPosition start;
        anyLongKey = loadTextPiece(entry, text, start) || anyLongKey;
        entries.push_back(entry);
    }
    const auto texts = std::partition(entries.begin(), entries.end(), [](const SortEntry &e) { return e.aux != 0; });
    const auto textBegin = static_cast<std::size_t>(texts - entries.begin());
    std::sort(entries.begin(), texts);
    std::sort(texts, entries.end());

    m_startsTieGroup.assign(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i)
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
            const auto begin = entries.begin() + static_cast<std::ptrdiff_t>(first);
            const auto end = entries.begin() + static_cast<std::ptrdiff_t>(last);
            if (last - first > 1 && std::any_of(begin, end, [](const SortEntry &e) { return e.aux == InexactAmount; })) {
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
        collectRuns(textBegin, entries.size(), runs);
    std::vector<std::int32_t> entryOfRow;
    std::vector<SortKeyPosition> resumeAt; // where each row's key was left off
    if (!runs.empty()) {
        entryOfRow.assign(static_cast<std::size_t>(rowCount), -1);
        resumeAt.resize(static_cast<std::size_t>(rowCount));
    }
    for (bool secondPiece = true; !runs.empty(); secondPiece = false) {
        for (std::size_t r = 0; r < runs.size(); ++r) {
            for (std::size_t i = runs[r].begin; i < runs[r].end; ++i) {
                entries[i].aux = static_cast<std::uint32_t>(r);
                entryOfRow[entries[i].row] = static_cast<std::int32_t>(i);
            }
        }
        // A run whose rows all hold the same text is a tie however far its keys go on: a note
        // column may hold one long text in thousands of rows.
        std::vector<std::string_view> textOfRun(runs.size());
        std::vector<bool> seen(runs.size(), false);
        std::vector<bool> mixed(runs.size(), false);
        for (int row = 1; row < rowCount; ++row) {
            std::int32_t &entry = entryOfRow[static_cast<std::size_t>(row)];
            if (entry < 0)
                continue;
            SortEntry &sortEntry = entries[static_cast<std::size_t>(entry)];
            const std::string_view text = table.cell(column, row);
            const std::size_t run = sortEntry.aux;
            if (!seen[run])
                seen[run] = true, textOfRun[run] = text;
            else if (!mixed[run] && text != textOfRun[run])
                mixed[run] = true;
            SortKeyPosition &position = resumeAt[static_cast<std::size_t>(row)];
            if (secondPiece) // the first piece's end was not kept for every row
                loadTextPiece(sortEntry, text, position);
            loadTextPiece(sortEntry, text, position);
            entry = -1;
        }
        std::vector<Run> next;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (!mixed[r])
                continue; // stays one tie group, in row order
            const Run &run = runs[r];
            const auto begin = entries.begin() + static_cast<std::ptrdiff_t>(run.begin);
            const auto end = entries.begin() + static_cast<std::ptrdiff_t>(run.end);
            // A run of few texts may stay in row order piece after piece.
            if (!std::is_sorted(begin, end))
                std::sort(begin, end);
            for (std::size_t i = run.begin + 1; i < run.end; ++i)
                m_startsTieGroup[i] = !sameKey(entries[i - 1], entries[i]);
            collectRuns(run.begin, run.end, next);
        }
        runs.swap(next);
    }
    std::vector<std::int32_t>().swap(entryOfRow);
    std::vector<SortKeyPosition>().swap(resumeAt);

    m_nonEmptyCount = entries.size();
    m_ascending.reserve(entries.size() + empty.size());
    for (const SortEntry &entry : entries)
        m_ascending.push_back(static_cast<int>(entry.row));
    std::vector<SortEntry>().swap(entries); // the keys are not needed any more
    m_ascending.insert(m_ascending.end(), empty.begin(), empty.end());
    m_rowCount = rowCount;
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

} // namespace pricelist
