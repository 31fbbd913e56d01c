#pragma once

// Finding typed text in the grid's rows. Besides TextMatcher, matchingRows(Among),
// filteredRows and findShownRow this offers:
//   - TextMatcher::needle(), the folded text it looks for;
//   - TextMatcher::findIn(), the first occurrence at or after a position;
//   - findShownRow's handling of a start outside the shown rows (see there);
//   - filteredRows reads a sorted order's rows in file order, so it costs about one scan;
//   - matchesShownBefore, the N of "Treffer N von M" in any order;
//   - findShownRowAmong, findShownRow over matching rows already known, without a scan.

#include "pricelist/PriceTable.h"
#include "pricelist/RowOrder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pricelist {

class TextMatcher
{
public:
    TextMatcher() = default;                                  // empty: matches nothing
    explicit TextMatcher(std::string_view windows1252Needle); // folds it once

    bool empty() const { return m_needle.empty(); }
    const std::string &needle() const { return m_needle; }

    bool matchesCell(std::string_view cell) const;
    bool matchesRow(const PriceTable &table, int gridRow) const; // any of the six cells; row 0 never
    // [begin, end) byte ranges of the occurrences in one cell, left to right, without overlap;
    // they replace what `out` held. A byte is one character on screen, so these are also the
    // ranges of characters to mark.
    void occurrences(std::string_view cell, std::vector<std::pair<std::size_t, std::size_t>> &out) const;
    // Where the first occurrence in `text` at or after `from` begins, or npos.
    std::size_t findIn(std::string_view text, std::size_t from = 0) const;

    // Which of a few bytes may begin (or end) an occurrence; see RowSearch.cpp.
    struct ByteFilter
    {
        std::uint8_t orMask[2] = {0, 0};
        std::uint8_t target[2] = {0, 0};
        bool anyHighByte = false;
    };

private:
    std::string m_needle; // folded
    ByteFilter m_first;
    ByteFilter m_last;
};

// The first shown row at or after `fromShownRow` (forward) or at or before it (backward) whose
// grid row matches, wrapping around once; `wrapped` tells whether it went past the end/start.
// -1 when nothing matches. A start past the last shown row begins forward at the top, and a
// start before the first begins backward at the bottom, both counting as wrapped; the other
// two ways out of range are clamped to the nearest shown row.
int findShownRow(const PriceTable &table, const RowOrder &order, const TextMatcher &matcher, int fromShownRow,
                 bool forward, bool &wrapped);

// The same as findShownRow, from the rows matchingRows gave for the same text and table: a
// binary search in file order, one pass over the matches in any other; no cell is read.
int findShownRowAmong(const PriceTable &table, const RowOrder &order, const std::vector<int> &matchingGridRows,
                      int fromShownRow, bool forward, bool &wrapped);

// Grid rows that match, in file order (a sorted vector, so a rank can be found by binary
// search, and a longer typed text only needs to re-check these rows).
std::vector<int> matchingRows(const PriceTable &table, const TextMatcher &matcher);
std::vector<int> matchingRowsAmong(const PriceTable &table, const std::vector<int> &candidates,
                                   const TextMatcher &matcher);

// How many of `matchingGridRows` (ascending, as matchingRows gives them) are shown above
// shown row `shownRow`; rows the order does not show do not count. In file order a binary
// search, otherwise one look into the order's inverse map per match.
int matchesShownBefore(const RowOrder &order, const std::vector<int> &matchingGridRows, int shownRow);

} // namespace pricelist
