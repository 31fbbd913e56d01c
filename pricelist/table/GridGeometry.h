#pragma once

// The price grid's columns in pixels: how wide they start, how far text stands in from a
// cell's edge, and how a column widens to show what a load writes into it. Plain C++, so that
// the tests' plain loader host fits its columns by the same rule as the window.

#include "pricelist/WindowSteps.h"
#include "pricelist/table/GridColumns.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace grid {

// The width of every column before the first load.
inline constexpr int DefaultColumnWidth = 150;
// The widths every load starts from.
inline constexpr std::array<int, pricelist::ColumnCount> StartColumnWidths = {200, 60, 270, 270, 100, 100};
// How far cell and caption text stand in from the cell's left edge; a fitted column keeps the
// same room on the right.
inline constexpr int CellTextInset = 2;
// No column grows wider than this, whatever a cell holds: far wider than any screen, and the
// widest column a Qt header can hold.
inline constexpr int MaxColumnWidth = 1'048'575;
// Columns 0 to 4 widen to fit their texts while a list loads; the last keeps its width.
inline constexpr int FittedColumnCount = 5;

// The width of a column that shows a text `textWidth` pixels wide whole, margins included, up
// to MaxColumnWidth.
inline constexpr long long widthShowing(long long textWidth)
{
    return std::min<long long>(textWidth + 2 * CellTextInset, MaxColumnWidth);
}

// The width a column of `current` pixels needs to show `text` (Windows-1252) whole, margins
// included, up to MaxColumnWidth; never less than `current`. `Measure` has width(text) and
// widthBound(byteCount), no text of that many bytes being wider.
template<typename Measure>
int fittedColumnWidth(int current, std::string_view text, const Measure &measure)
{
    if (measure.widthBound(text.size()) <= current - 2 * CellTextInset)
        return current; // cannot be wider than the column, whatever its bytes are
    // Text only gets wider as bytes are added: when the start of a cell of megabytes already
    // fills the widest column, the rest need not be measured.
    const std::string_view start = text.substr(0, pricelist::ValueSliceBytes);
    const bool startFills = start.size() < text.size() && measure.width(start) + 2 * CellTextInset >= MaxColumnWidth;
    const long long needed = startFills ? MaxColumnWidth : widthShowing(measure.width(text));
    return std::max<long long>(current, needed);
}

// Fits the columns of `widths` to a row, whose cells `cellOf(column)` gives: `widen(column,
// width)` is told of each fitted column that needs more room, and is what changes `widths`.
// `goOn()` is asked before each column, as measuring a cell of megabytes takes a while: false
// leaves the rest, and is returned.
template<typename CellOf, typename Measure, typename Widen, typename GoOn>
bool fitColumnsToRow(const std::array<int, pricelist::ColumnCount> &widths, const CellOf &cellOf,
                     const Measure &measure, const Widen &widen, const GoOn &goOn)
{
    for (int column = 0; column < FittedColumnCount; ++column) {
        if (!goOn())
            return false;
        const int current = widths[static_cast<std::size_t>(column)];
        const int needed = fittedColumnWidth(current, cellOf(column), measure);
        if (needed != current)
            widen(column, needed);
    }
    return true;
}

template<typename CellOf, typename Measure, typename Widen>
void fitColumnsToRow(const std::array<int, pricelist::ColumnCount> &widths, const CellOf &cellOf,
                     const Measure &measure, const Widen &widen)
{
    fitColumnsToRow(widths, cellOf, measure, widen, [] { return true; });
}

} // namespace grid
