#pragma once

#include "PriceGridView.h"
#include "TextWidths.h"

#include <QColor>

#include <cstddef>
#include <cstdint>
#include <string_view>

class QPainter;
class QRect;

// Draws a price cell's text on the background the grid has filled: in its column's colour, or
// as a compared row's change says; white where the row is selected; what the find looks for
// marked as a browser marks it. The cells, the comparison and the marks come from the grid's
// model; only the part of a cell's text that can be seen is decoded and drawn.
class PriceCellPainter
{
public:
    explicit PriceCellPainter(const PriceGridView &grid);

    // The grid's font has changed: the text is measured in the new one.
    void fontChanged();
    void paint(int column, int gridRow, const QRect &rect, TGridDrawState state, QPainter &painter) const;

private:
    QColor textColour(int column, int gridRow) const;
    void paintMarks(std::string_view text, std::size_t first, std::size_t last, std::int64_t firstX, const QRect &rect,
                    bool selected, QPainter &painter) const;

    const PriceGridView &m_grid;
    TextWidths m_textWidths;
};
