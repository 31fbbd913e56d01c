#pragma once

#include "pricelist/PriceTable.h"

#include <QColor>

#include <array>

// The text colours of the price cells, one home for the grid on the screen and the printed
// pages: blue, green, navy, teal, red, grey, column by column, for a data cell that is not
// selected.
inline const std::array<QColor, pricelist::ColumnCount> ColumnColours = {
    QColor(0, 0, 255), QColor(0, 128, 0), QColor(0, 0, 128), QColor(0, 128, 128), QColor(255, 0, 0), QColor(128, 128, 128),
};
