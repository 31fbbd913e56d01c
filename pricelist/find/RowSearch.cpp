#include "pricelist/find/RowSearch.h"

#include "pricelist/TextFolding.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pricelist {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The bytes that fold to `folded`, told apart by at most two comparisons of (byte | orMask)
// with a target, plus, where that is not enough, every byte from 0x80 up. Both comparisons
// let through more than the set (a NUL for a space, say); a candidate is always checked byte
// by byte, so the filter only has to let every true one through.
TextMatcher::ByteFilter makeFilter(unsigned char folded)
{
    std::vector<unsigned char> ascii;
    std::vector<unsigned char> high;
    for (unsigned value = 0; value < 256; ++value) {
        if (MatchingFold[value] == folded)
            (value < 0x80 ? ascii : high).push_back(static_cast<unsigned char>(value));
    }
    std::vector<std::pair<unsigned char, unsigned char>> terms; // (orMask, target)
    const auto coverable = [](const std::vector<unsigned char> &bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [&](unsigned char b) { return (b | 0x20) == (bytes[0] | 0x20); });
    };
    if (!ascii.empty()) {
        if (coverable(ascii))
            terms.emplace_back(0x20, ascii[0] | 0x20);
        else
            for (const unsigned char b : ascii)
                terms.emplace_back(0x00, b);
    }
    TextMatcher::ByteFilter filter;
    if (!high.empty()) {
        if (coverable(high) && terms.size() < 2)
            terms.emplace_back(0x20, high[0] | 0x20);
        else if (high.size() + terms.size() <= 2)
            for (const unsigned char b : high)
                terms.emplace_back(0x00, b);
        else
            filter.anyHighByte = true;
    }
    // Every byte folds to something, so `folded` itself is in the set and there is a term,
    // unless all of the set's bytes are high ones, which anyHighByte lets through anyway.
    if (terms.empty())
        terms.emplace_back(0x00, high.empty() ? folded : high[0]);
    if (terms.size() > 2)
        terms.assign(1, {0xFF, 0xFF}); // not with this fold table; should it change, every byte passes
    for (std::size_t i = 0; i < 2; ++i) {
        const auto &term = terms[std::min(i, terms.size() - 1)];
        filter.orMask[i] = term.first;
        filter.target[i] = term.second;
    }
    return filter;
}

#if defined(__SSE2__)
struct SimdFilter
{
    explicit SimdFilter(const TextMatcher::ByteFilter &filter)
        : or0(_mm_set1_epi8(static_cast<char>(filter.orMask[0])))
        , or1(_mm_set1_epi8(static_cast<char>(filter.orMask[1])))
        , target0(_mm_set1_epi8(static_cast<char>(filter.target[0])))
        , target1(_mm_set1_epi8(static_cast<char>(filter.target[1])))
        , highMask(filter.anyHighByte ? 0xFFFFu : 0u)
    {
    }

    unsigned candidates(__m128i bytes) const
    {
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, or0), target0),
                                         _mm_cmpeq_epi8(_mm_or_si128(bytes, or1), target1));
        return static_cast<unsigned>(_mm_movemask_epi8(hit)) | (static_cast<unsigned>(_mm_movemask_epi8(bytes)) & highMask);
    }

    __m128i or0, or1, target0, target1;
    unsigned highMask;
};
#endif

bool equalsFolded(const unsigned char *text, std::string_view needle)
{
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (MatchingFold[text[i]] != static_cast<unsigned char>(needle[i]))
            return false;
    }
    return true;
}

} // namespace

TextMatcher::TextMatcher(std::string_view windows1252Needle) : m_needle(foldForMatching(windows1252Needle))
{
    if (!m_needle.empty()) {
        m_first = makeFilter(static_cast<unsigned char>(m_needle.front()));
        m_last = makeFilter(static_cast<unsigned char>(m_needle.back()));
    }
}

std::size_t TextMatcher::findIn(std::string_view text, std::size_t from) const
{
    const std::size_t length = m_needle.size();
    if (length == 0 || text.size() < length || from > text.size() - length)
        return npos;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t last = text.size() - length; // the last place an occurrence can begin
    std::size_t position = from;

#if defined(__SSE2__)
    if (last >= 15) {
        const SimdFilter first(m_first);
        const SimdFilter end(m_last);
        const std::size_t lastByte = length - 1;
        // Sixteen places at a time: those whose first and last byte could both fold right.
        const auto search = [&](std::size_t block, unsigned mask) -> std::size_t {
            mask &= first.candidates(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + block)))
                & end.candidates(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + block + lastByte)));
            while (mask != 0) {
                const std::size_t place = block + static_cast<std::size_t>(std::countr_zero(mask));
                if (equalsFolded(bytes + place, m_needle))
                    return place;
                mask &= mask - 1;
            }
            return npos;
        };
        for (; position + 15 <= last; position += 16) {
            if (const std::size_t found = search(position, 0xFFFFu); found != npos)
                return found;
        }
        if (position <= last) {
            // The last block overlaps the one before; places already looked at are masked off.
            const std::size_t block = last - 15;
            return search(block, 0xFFFFu & ~((1u << (position - block)) - 1u));
        }
        return npos;
    }
#endif
    const auto firstByte = static_cast<unsigned char>(m_needle.front());
    for (; position <= last; ++position) {
        if (MatchingFold[bytes[position]] == firstByte && equalsFolded(bytes + position, m_needle))
            return position;
    }
    return npos;
}

bool TextMatcher::matchesCell(std::string_view cell) const
{
    return findIn(cell) != npos;
}

void TextMatcher::occurrences(std::string_view cell, std::vector<std::pair<std::size_t, std::size_t>> &out) const
{
    occurrences(cell, 0, cell.size(), out);
}

void TextMatcher::occurrences(std::string_view cell, std::size_t from, std::size_t until,
                              std::vector<std::pair<std::size_t, std::size_t>> &out) const
{
    out.clear();
    // Occurrences do not overlap, counted from the cell's start: those before `from` are looked
    // for all the same, as each decides where the next may begin.
    const std::string_view looked = cell.substr(0, std::min(cell.size(), until + m_needle.size() - 1));
    for (std::size_t at = findIn(looked); at != npos && at < until; at = findIn(looked, at + m_needle.size())) {
        if (at + m_needle.size() > from)
            out.emplace_back(at, at + m_needle.size());
    }
}

namespace {

// Looks for the text in many rows at once. The cells of a batch of rows are joined into as
// few runs of memory as they lie in (a row's six cells usually follow one another), so that
// the search runs sixteen bytes at a time over long stretches instead of stopping at every
// short cell; an occurrence that would reach over the end of its cell does not count.
class BatchScanner
{
public:
    static constexpr std::size_t BatchRows = 64;

    BatchScanner(const PriceTable &table, const TextMatcher &matcher) : m_table(table), m_matcher(matcher) { }

    // Calls onMatch(index) for each index in [0, count), in order, whose grid row rowOf(index)
    // matches, until it returns false.
    template<typename RowOf, typename OnMatch>
    void scan(std::size_t count, RowOf rowOf, OnMatch onMatch)
    {
        if (m_matcher.empty())
            return;
        const int rowCount = m_table.rowCount();
        for (std::size_t begin = 0; begin < count; begin += BatchRows) {
            const std::size_t end = std::min(count, begin + BatchRows);
            m_cellCount = 0;
            for (std::size_t index = begin; index < end; ++index) {
                const int row = rowOf(index);
                if (row <= 0 || row >= rowCount)
                    continue; // the caption row never matches
                for (int column = 0; column < ColumnCount; ++column) {
                    const std::string_view text = m_table.cell(column, row);
                    if (!text.empty())
                        m_cells[m_cellCount++] = Cell{text.data(), text.size(), index};
                }
            }
            if (!searchCells(onMatch))
                return;
        }
    }

private:
    struct Cell
    {
        const char *data;
        std::size_t size;
        std::size_t index;
    };

    template<typename OnMatch>
    bool searchCells(OnMatch &onMatch)
    {
        std::size_t first = 0;
        while (first < m_cellCount) {
            // The run: cells that continue exactly where the one before ends.
            std::size_t last = first;
            while (last + 1 < m_cellCount && m_cells[last + 1].data == m_cells[last].data + m_cells[last].size)
                ++last;
            if (!searchRun(first, last, onMatch))
                return false;
            first = last + 1;
        }
        return true;
    }

    template<typename OnMatch>
    bool searchRun(std::size_t first, std::size_t last, OnMatch &onMatch)
    {
        const char *base = m_cells[first].data;
        const std::string_view run(base, static_cast<std::size_t>(m_cells[last].data + m_cells[last].size - base));
        const std::size_t length = m_matcher.needle().size();
        std::size_t cell = first;
        std::size_t from = 0;
        for (;;) {
            const std::size_t at = m_matcher.findIn(run, from);
            if (at == npos)
                return true;
            while (static_cast<std::size_t>(m_cells[cell].data + m_cells[cell].size - base) <= at)
                ++cell;
            const auto cellEnd = static_cast<std::size_t>(m_cells[cell].data + m_cells[cell].size - base);
            if (at + length > cellEnd) {
                from = at + 1; // reaches into the next cell
                continue;
            }
            const std::size_t index = m_cells[cell].index;
            if (!onMatch(index))
                return false;
            // The row is found; its further cells need no look.
            while (cell <= last && m_cells[cell].index == index)
                ++cell;
            if (cell > last)
                return true;
            from = static_cast<std::size_t>(m_cells[cell].data - base);
        }
    }

    const PriceTable &m_table;
    const TextMatcher &m_matcher;
    std::array<Cell, BatchRows * ColumnCount> m_cells{};
    std::size_t m_cellCount = 0;
};

} // namespace

bool TextMatcher::matchesRow(const PriceTable &table, int gridRow) const
{
    bool found = false;
    BatchScanner(table, *this).scan(1, [gridRow](std::size_t) { return gridRow; }, [&found](std::size_t) {
        found = true;
        return false;
    });
    return found;
}

std::vector<int> matchingRows(const PriceTable &table, const TextMatcher &matcher)
{
    std::vector<int> rows;
    const int rowCount = table.rowCount();
    if (rowCount <= 1)
        return rows;
    BatchScanner(table, matcher).scan(static_cast<std::size_t>(rowCount - 1),
                                      [](std::size_t index) { return static_cast<int>(index) + 1; },
                                      [&rows](std::size_t index) {
                                          rows.push_back(static_cast<int>(index) + 1);
                                          return true;
                                      });
    return rows;
}

namespace {

std::vector<int> matchingInGivenOrder(const PriceTable &table, const std::vector<int> &order, const TextMatcher &matcher)
{
    std::vector<int> rows;
    BatchScanner(table, matcher).scan(order.size(), [&order](std::size_t index) { return order[index]; },
                                      [&](std::size_t index) {
                                          rows.push_back(order[index]);
                                          return true;
                                      });
    return rows;
}

} // namespace

namespace {

constexpr std::uint8_t Shown = 1;
constexpr std::uint8_t ShownAndMatching = 2;

// For an order out of file order: per grid row, whether the order shows it and whether it
// matches. Following the order would visit the table in no order at all, a cache miss for
// nearly every row and ten times slower than reading it front to back; so the order's rows
// are looked at in file order instead.
std::vector<std::uint8_t> matchesOfRowsIn(const PriceTable &table, const std::vector<int> &order,
                                          const TextMatcher &matcher)
{
    const auto rowCount = static_cast<std::size_t>(std::max(table.rowCount(), 0));
    std::vector<std::uint8_t> flags(rowCount, 0);
    std::size_t count = 0;
    for (const int row : order) {
        if (row > 0 && static_cast<std::size_t>(row) < rowCount && !flags[static_cast<std::size_t>(row)]) {
            flags[static_cast<std::size_t>(row)] = Shown;
            ++count;
        }
    }
    std::vector<int> inFileOrder;
    inFileOrder.reserve(count);
    for (std::size_t row = 1; row < rowCount; ++row) {
        if (flags[row])
            inFileOrder.push_back(static_cast<int>(row));
    }
    for (const int row : matchingInGivenOrder(table, inFileOrder, matcher))
        flags[static_cast<std::size_t>(row)] = ShownAndMatching;
    return flags;
}

} // namespace

std::vector<int> filteredRows(const PriceTable &table, const std::vector<int> &order, const TextMatcher &matcher)
{
    if (matcher.empty())
        return {};
    if (std::is_sorted(order.begin(), order.end()))
        return matchingInGivenOrder(table, order, matcher);

    const std::vector<std::uint8_t> flags = matchesOfRowsIn(table, order, matcher);
    std::vector<int> rows;
    for (const int row : order) {
        if (row > 0 && static_cast<std::size_t>(row) < flags.size() && flags[static_cast<std::size_t>(row)] == ShownAndMatching)
            rows.push_back(row);
    }
    return rows;
}

std::vector<int> matchingRowsAmong(const PriceTable &table, const std::vector<int> &candidates,
                                   const TextMatcher &matcher)
{
    return filteredRows(table, candidates, matcher);
}

namespace {

std::size_t rowBytes(const PriceTable &table, int row)
{
    std::size_t bytes = 0;
    for (int column = 0; column < ColumnCount; ++column)
        bytes += table.cell(column, row).size();
    return bytes;
}

} // namespace

void MatchCount::restart(int row)
{
    m_row = row;
    m_column = 0;
    m_offset = 0;
}

bool MatchCount::countOn(const PriceTable &table, const TextMatcher &matcher, int endRow, std::vector<int> &matches,
                         const std::function<bool()> &stop)
{
    std::vector<int> block;
    while (m_row < endRow) {
        if (m_column == 0 && m_offset == 0) {
            // Short rows, up to a piece's worth of bytes, in one go.
            block.clear();
            std::size_t bytes = 0;
            for (int row = m_row; row < endRow && bytes < PieceBytes; ++row) {
                const std::size_t size = rowBytes(table, row);
                if (size > PieceBytes)
                    break;
                bytes += size;
                block.push_back(row);
            }
            if (!block.empty()) {
                const std::vector<int> found = matchingRowsAmong(table, block, matcher);
                matches.insert(matches.end(), found.begin(), found.end());
                m_row = block.back() + 1;
                if (stop())
                    break;
                continue;
            }
        }
        bool found = false;
        if (lookIntoLongRow(table, matcher, found)) {
            if (found)
                matches.push_back(m_row);
            restart(m_row + 1);
        }
        if (stop())
            break;
    }
    return m_row >= endRow;
}

bool MatchCount::lookIntoLongRow(const PriceTable &table, const TextMatcher &matcher, bool &found)
{
    const std::size_t length = matcher.needle().size();
    if (m_row <= 0 || length == 0)
        return true; // the caption row never matches
    const std::string_view text = table.cell(m_column, m_row);
    // This piece's places an occurrence may begin at, and the text it may reach into.
    const std::size_t end = std::min(text.size(), m_offset + PieceBytes);
    if (m_offset < text.size() && matcher.findIn(text.substr(0, std::min(text.size(), end + length - 1)), m_offset)
            != std::string_view::npos) {
        found = true;
        return true;
    }
    m_offset = end;
    if (m_offset + length > text.size()) {
        m_offset = 0;
        ++m_column;
    }
    return m_column >= ColumnCount;
}

int matchesShownBefore(const RowOrder &order, const std::vector<int> &matchingGridRows, int shownRow)
{
    if (shownRow <= 0)
        return 0;
    if (order.isFileOrder()) {
        const int gridRow = order.gridRow(shownRow);
        return static_cast<int>(std::lower_bound(matchingGridRows.begin(), matchingGridRows.end(), gridRow)
                                - matchingGridRows.begin());
    }
    int before = 0;
    for (const int gridRow : matchingGridRows) {
        const int shown = order.shownRow(gridRow);
        before += shown >= 0 && shown < shownRow;
    }
    return before;
}

namespace {

// One round of the shown rows from where a find starts: the k-th row to look at, and whether
// reaching it went past the end (or the start).
class FindRound
{
public:
    FindRound(int count, int fromShownRow, bool forward) : m_count(count), m_forward(forward)
    {
        int start = fromShownRow;
        bool startsWrapped = false;
        if (forward && start >= count)
            start = 0, startsWrapped = true;
        else if (!forward && start < 0)
            start = count - 1, startsWrapped = true;
        m_start = std::clamp(start, 0, count - 1);
        m_unwrapped = static_cast<std::size_t>(startsWrapped ? 0 : (forward ? count - m_start : m_start + 1));
    }

    std::size_t size() const { return static_cast<std::size_t>(m_count); }
    int shownAt(std::size_t k) const
    {
        const auto step = static_cast<int>(k % static_cast<std::size_t>(m_count));
        return m_forward ? (m_start + step) % m_count : (m_start - step + m_count) % m_count;
    }
    // Where shown row `shown` comes in the round.
    std::size_t stepOf(int shown) const
    {
        return static_cast<std::size_t>(m_forward ? (shown - m_start + m_count) % m_count
                                                  : (m_start - shown + m_count) % m_count);
    }
    int result(std::size_t k, bool &wrapped) const
    {
        wrapped = k >= m_unwrapped;
        return shownAt(k);
    }

private:
    int m_count;
    bool m_forward;
    int m_start = 0;
    std::size_t m_unwrapped = 0;
};

} // namespace

int findShownRow(const PriceTable &table, const RowOrder &order, const TextMatcher &matcher, int fromShownRow,
                 bool forward, bool &wrapped, std::size_t maxRows)
{
    wrapped = false;
    const int count = order.shownRowCount(table);
    if (matcher.empty() || count <= 0)
        return -1;
    const FindRound round(count, fromShownRow, forward);
    const std::size_t total = std::min(round.size(), maxRows);

    // The rows near the start are looked at in the order, where a match usually is. Beyond
    // them an order out of file order is looked at in file order (see matchesOfRowsIn).
    const std::size_t direct = order.isFileOrder() ? total : std::min(total, NearRows);
    std::size_t foundAt = total;
    BatchScanner(table, matcher).scan(direct, [&](std::size_t k) { return order.gridRow(round.shownAt(k)); },
                                      [&](std::size_t k) {
                                          foundAt = k;
                                          return false;
                                      });
    if (foundAt < total)
        return round.result(foundAt, wrapped);
    if (direct == total)
        return -1;

    const std::vector<std::uint8_t> flags = matchesOfRowsIn(table, order.rows(), matcher);
    for (std::size_t k = direct; k < total; ++k) {
        const int row = order.gridRow(round.shownAt(k));
        if (row > 0 && static_cast<std::size_t>(row) < flags.size() && flags[static_cast<std::size_t>(row)] == ShownAndMatching)
            return round.result(k, wrapped);
    }
    return -1;
}

int findShownRowAmong(const PriceTable &table, const RowOrder &order, const std::vector<int> &matchingGridRows,
                      int fromShownRow, bool forward, bool &wrapped)
{
    wrapped = false;
    const int count = order.shownRowCount(table);
    if (matchingGridRows.empty() || count <= 0)
        return -1;
    const FindRound round(count, fromShownRow, forward);
    std::size_t best = round.size();
    const auto consider = [&](int gridRow) {
        const int shown = order.shownRow(gridRow);
        if (shown >= 0 && shown < count)
            best = std::min(best, round.stepOf(shown));
    };
    if (order.isFileOrder()) {
        // Shown rows follow grid rows: the nearest match on either side of the start, and the
        // first and last for a round that wraps, are all it takes.
        const int startGrid = order.gridRow(round.shownAt(0));
        const auto after = std::lower_bound(matchingGridRows.begin(), matchingGridRows.end(), startGrid);
        if (after != matchingGridRows.end())
            consider(*after);
        if (after != matchingGridRows.begin())
            consider(*(after - 1));
        consider(matchingGridRows.front());
        consider(matchingGridRows.back());
    } else {
        for (const int gridRow : matchingGridRows)
            consider(gridRow);
    }
    return best < round.size() ? round.result(best, wrapped) : -1;
}

} // namespace pricelist
