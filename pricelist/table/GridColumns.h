#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pricelist {

// What the price grid's six columns are: the one place that says which value of a line each
// shows and which are prices. Their pixels are the window's (GridGeometry.h).

inline constexpr int ColumnCount = 6;
// The value of a line (PriceRecord field) each column shows.
inline constexpr std::array<std::size_t, ColumnCount> FieldOfColumn = {0, 1, 2, 3, 8, 9};
// The Bezeichnung, and the Artikelnr. that names an article where it has one.
inline constexpr int NameColumn = 0;
inline constexpr int ArticleNumberColumn = 1;
inline constexpr std::size_t ArticleNumberField = FieldOfColumn[ArticleNumberColumn];
// Columns from this one on show prices: below the caption row a price that is not empty
// carries the euro suffix, and prices sort by amount.
inline constexpr int FirstPriceColumn = 4;
inline constexpr bool isPriceColumn(int column) { return column >= FirstPriceColumn; }
// The EK and the VK.
inline constexpr int PurchasePriceColumn = FirstPriceColumn;
inline constexpr int SalesPriceColumn = FirstPriceColumn + 1;
// The columns of free text (Bezeichnung, Beschreibung, Hinweis), of any length; the others hold
// short values, the article number and the prices, which a printed page never cuts.
inline constexpr std::array<int, 3> FreeTextColumns = {NameColumn, 2, 3};
inline constexpr bool isFreeTextColumn(int column)
{
    return column == FreeTextColumns[0] || column == FreeTextColumns[1] || column == FreeTextColumns[2];
}
// Every article has a name: a line whose Bezeichnung is empty is passed over when read, and a
// grid row without one (the empty row of an empty grid) holds no article.
inline constexpr bool namesArticle(std::string_view name) { return !name.empty(); }
// " € " in Windows-1252.
inline constexpr std::string_view EuroSuffix = " \x80 ";
// Grid row 0 holds the captions, the first line of the file.
inline constexpr int CaptionRow = 0;
// Rows of an empty grid: the caption row and one data row.
inline constexpr int StartRowCount = 2;

} // namespace pricelist
