#pragma once

// The order of the grid's shown rows: file order, a sorted column, a filter. Besides RowOrder,
// sortedRows, filteredRows and matchingRows this offers:
//   - RowOrder::rows(), the explicit order's grid rows;
//   - ColumnSort, one column sorted once, so that the other direction costs one pass.
// The sort keys themselves are in SortKeys.h.

#include "pricelist/table/PriceTable.h"

#include <cstddef>
#include <stop_token>
#include <utility>
#include <vector>

namespace pricelist {

class TextMatcher;

enum class SortDirection { FileOrder, Ascending, Descending };

// The one mapping from shown row (0-based, what the view shows below the caption row) to grid
// row, which painting, selection, find and copy all go through.
class RowOrder
{
public:
    // File order, nothing filtered: shown row i is grid row i + 1, for however many rows the
    // table has now (a list being loaded keeps growing), without storing anything.
    bool isFileOrder() const { return !m_explicit; }
    // Back to file order, memory given back.
    void reset();
    // An explicit order (sorted and/or filtered) of distinct data rows.
    void setRows(std::vector<int> gridRows);

    int shownRowCount(const PriceTable &table) const;
    // -1 when there is no such shown row.
    int gridRow(int shownRow) const;
    // -1 when not shown; O(1): an explicit order keeps an inverse map.
    int shownRow(int gridRow) const;

    // The explicit order's grid rows; empty in file order.
    const std::vector<int> &rows() const { return m_rows; }

private:
    bool m_explicit = false;
    std::vector<int> m_rows;
    std::vector<int> m_shownOfGrid; // indexed by grid row; -1 where not shown
};

// Data rows in the order of one column, stable (ties in file order in both directions),
// empty cells last in both directions. Text columns 0-3: German dictionary order (case and
// accents ignored, ä as a, ß as ss, digit runs by number: "M4" < "M10", "A-9" < "A-10").
// Price columns 4-5: by amount ("1.234,50", leading minus, euro sign and spaces ignored);
// ascending, cells without an amount ("auf Anfrage") come after all amounts, among themselves
// in text order. Descending is the exact reverse of ascending, except that ties keep file
// order and empty cells stay last. FileOrder gives every data row in file order.
std::vector<int> sortedRows(const PriceTable &table, int column, SortDirection direction);

// The grid rows that ranges of shown rows (first, last; in any order, overlapping or not) come
// to under `order` (empty: the file's order), each once, in shown order.
std::vector<int> gridRowsOf(std::vector<std::pair<int, int>> shownRanges, const std::vector<int> &order);

// One column sorted once, with where its ties are, so that the other direction (and file
// order) costs one pass instead of another sort. sortedRows is this in one call.
class ColumnSort
{
public:
    // Shares the work out over `threads` threads where the list is long enough for that to
    // pay. Looks at `stop` every few milliseconds: once it is requested the sort gives up and
    // is not complete(). The table must not change meanwhile.
    ColumnSort(const PriceTable &table, int column, const std::stop_token &stop = {}, unsigned threads = 1);

    int column() const { return m_column; }
    // False only when the sort was stopped; rows() is then of no use.
    bool complete() const { return m_complete; }
    std::vector<int> rows(SortDirection direction) const;

    // Lists shorter than this are sorted on one thread: starting threads would cost more.
    static constexpr int ParallelRows = 65536;

private:
    int m_column = 0;
    bool m_complete = false;
    std::vector<int> m_ascending;      // non-empty cells sorted, then the empty ones in file order
    // Per entry of m_ascending's non-empty part; a byte each, as threads write neighbouring ones.
    std::vector<unsigned char> m_startsTieGroup;
    std::size_t m_nonEmptyCount = 0;
    int m_rowCount = 0;
};

// `order` (grid rows) reduced to those that match, keeping their order.
std::vector<int> filteredRows(const PriceTable &table, const std::vector<int> &order, const TextMatcher &matcher);
// Same, over file order, without building the full order first.
std::vector<int> matchingRows(const PriceTable &table, const TextMatcher &matcher);

} // namespace pricelist
