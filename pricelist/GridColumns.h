#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pricelist {

// What the price grid's six columns are: the one place that says which value of a line each
// shows, which are prices, and how wide they start.

inline constexpr int ColumnCount = 6;
// The value of a line (PriceRecord field) each column shows.
inline constexpr std::array<std::size_t, ColumnCount> FieldOfColumn = {0, 1, 2, 3, 8, 9};
// Columns from this one on show prices: below the caption row a price that is not empty
// carries the euro suffix, and prices sort by amount.
inline constexpr int FirstPriceColumn = 4;
inline constexpr bool isPriceColumn(int column) { return column >= FirstPriceColumn; }
// " € " in Windows-1252.
inline constexpr std::string_view EuroSuffix = " \x80 ";
// Grid row 0 holds the captions, the first line of the file.
inline constexpr int CaptionRow = 0;
// Rows of an empty grid: the caption row and one data row.
inline constexpr int StartRowCount = 2;
// Columns 0 to 4 widen to fit their texts while a list loads; the last keeps its width.
inline constexpr int FittedColumnCount = 5;

// In pixels: the width of every column before the first load, the widths every load starts
// from, and how far cell and caption text stand in from the cell's left edge (the same room
// is kept on the right when a column is fitted).
inline constexpr int DefaultColumnWidth = 150;
inline constexpr std::array<int, ColumnCount> StartColumnWidths = {200, 60, 270, 270, 100, 100};
inline constexpr int CellTextInset = 2;
// No column grows wider than this, whatever a cell holds: far wider than any screen, and the
// widest column a Qt header can hold.
inline constexpr int MaxColumnWidth = 1'048'575;

} // namespace pricelist
