#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pricelist {

// What the price grid's six columns are: the one place that says which value of a line each
// shows and which are prices. Their pixels are the window's (ui/GridGeometry.h).

inline constexpr int ColumnCount = 6;
// The value of a line (PriceRecord field) each column shows.
inline constexpr std::array<std::size_t, ColumnCount> FieldOfColumn = {0, 1, 2, 3, 8, 9};
// Columns from this one on show prices: below the caption row a price that is not empty
// carries the euro suffix, and prices sort by amount.
inline constexpr int FirstPriceColumn = 4;
inline constexpr bool isPriceColumn(int column) { return column >= FirstPriceColumn; }
// The columns of free text (Bezeichnung, Beschreibung, Hinweis), of any length; the others hold
// short values, the article number and the prices, which a printed page never cuts.
inline constexpr bool isFreeTextColumn(int column) { return column == 0 || column == 2 || column == 3; }
// " € " in Windows-1252.
inline constexpr std::string_view EuroSuffix = " \x80 ";
// Grid row 0 holds the captions, the first line of the file.
inline constexpr int CaptionRow = 0;
// Rows of an empty grid: the caption row and one data row.
inline constexpr int StartRowCount = 2;

} // namespace pricelist
