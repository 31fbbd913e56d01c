#pragma once

// Finding typed text in the grid's rows. Besides TextMatcher, matchingRows(Among),
// filteredRows and findShownRow this offers:
//   - TextMatcher::needle(), the folded text it looks for;
//   - TextMatcher::findIn(), the first occurrence at or after a position;
//   - findShownRow's handling of a start outside the shown rows (see there);
//   - filteredRows reads a sorted order's rows in file order, so it costs about one scan;
//   - matchesShownBefore, the N of "Treffer N von M" in any order;
//   - findShownRowAmong, findShownRow over matching rows already known, without a scan.

#include "pricelist/table/PriceTable.h"
#include "pricelist/sort/RowOrder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // The same, only those that end after byte `from` and begin before byte `until`: what a
    // cell shows of a text of megabytes costs the look up to `until`, not the whole text.
    void occurrences(std::string_view cell, std::size_t from, std::size_t until,
                     std::vector<std::pair<std::size_t, std::size_t>> &out) const;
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
// With `maxRows`, only that many shown rows from the start on are looked at: -1 when none of
// them matches.
int findShownRow(const PriceTable &table, const RowOrder &order, const TextMatcher &matcher, int fromShownRow,
                 bool forward, bool &wrapped, std::size_t maxRows = static_cast<std::size_t>(-1));
// The rows near a find's start, where a match usually is: findShownRow looks at these in the
// shown order (beyond them, in file order), and a new text's first match is looked for among
// them by itself before the whole count.
inline constexpr std::size_t NearRows = 4096;

// The same as findShownRow, from the rows matchingRows gave for the same text and table: a
// binary search in file order, one pass over the matches in any other; no cell is read.
int findShownRowAmong(const PriceTable &table, const RowOrder &order, const std::vector<int> &matchingGridRows,
                      int fromShownRow, bool forward, bool &wrapped);

// Grid rows that match, in file order (a sorted vector, so a rank can be found by binary
// search, and a longer typed text only needs to re-check these rows).
std::vector<int> matchingRows(const PriceTable &table, const TextMatcher &matcher);
std::vector<int> matchingRowsAmong(const PriceTable &table, const std::vector<int> &candidates,
                                   const TextMatcher &matcher);

// The matching rows of a table counted a piece at a time, in file order, so that the window
// can handle events between pieces however long a row is: short rows are looked through about
// a mebibyte at a time, and a row of many megabytes a mebibyte at a time too, the count
// keeping its place inside the row.
class MatchCount
{
public:
    static constexpr std::size_t PieceBytes = std::size_t{1} << 20;

    // Grid rows below this have been looked at (a row looked into in part is not).
    int checkedUpTo() const { return m_row; }
    // Starts again at `row`: the rows below it count as looked at.
    void restart(int row = 1);

    // Looks on up to `endRow` (exclusive), adding the matching rows to `matches` in file order.
    // After each piece, `stop()` may end it early. True once `endRow` is reached.
    bool countOn(const PriceTable &table, const TextMatcher &matcher, int endRow, std::vector<int> &matches,
                 const std::function<bool()> &stop);

private:
    // One piece of a long row; true when the row is done (found, or looked through).
    bool lookIntoLongRow(const PriceTable &table, const TextMatcher &matcher, bool &found);

    int m_row = 1;
    int m_column = 0;         // inside a long row: the cell looked into
    std::size_t m_offset = 0; // ... and where in it the next piece begins
};

// How many of `matchingGridRows` (ascending, as matchingRows gives them) are shown above
// shown row `shownRow`; rows the order does not show do not count. In file order a binary
// search, otherwise one look into the order's inverse map per match.
int matchesShownBefore(const RowOrder &order, const std::vector<int> &matchingGridRows, int shownRow);

} // namespace pricelist
