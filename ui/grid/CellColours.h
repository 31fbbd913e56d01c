#pragma once

#include "pricelist/compare/PriceComparison.h"
#include "pricelist/table/PriceTable.h"

#include <QColor>

#include <array>

// The text colours of the price cells, one home for the grid on the screen and the printed
// pages: blue, green, navy, teal, red, grey, column by column, for a data cell that is not
// selected.
inline const std::array<QColor, pricelist::ColumnCount> ColumnColours = {
    QColor(0, 0, 255), QColor(0, 128, 0), QColor(0, 0, 128), QColor(0, 128, 128), QColor(255, 0, 0), QColor(128, 128, 128),
};

// A compared grid: a gone article grey in every column, a price's rise red and its fall green
// in "Änderung".
inline const QColor RemovedTextColour(128, 128, 128);
inline const QColor RiseColour(255, 0, 0);
inline const QColor FallColour(0, 128, 0);

// The colour of a cell's text: its column's; in a compared grid, as its row's `mark` says,
// and `plain` in the two added columns otherwise.
inline QColor cellTextColour(int column, pricelist::ChangeMark mark, const QColor &plain)
{
    if (mark == pricelist::ChangeMark::Removed)
        return RemovedTextColour;
    if (column < pricelist::ColumnCount)
        return ColumnColours[std::size_t(column)];
    if (column == pricelist::ChangeColumn && mark == pricelist::ChangeMark::Rise)
        return RiseColour;
    if (column == pricelist::ChangeColumn && mark == pricelist::ChangeMark::Fall)
        return FallColour;
    return plain;
}
