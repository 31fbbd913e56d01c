#pragma once

#include "grid/TextWidths.h"

#include <QColor>
#include <QFlags>

#include <cstddef>
#include <cstdint>
#include <string_view>

class PriceGridModel;
class QAbstractScrollArea;
class QPainter;
class QRect;

// The states a cell is painted in.
enum class GridDrawFlag {
    gdSelected = 0x1, // the cell's row is selected
    gdFocused = 0x2,  // the cell is the current one and the grid has the keyboard focus
};
Q_DECLARE_FLAGS(TGridDrawState, GridDrawFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

// Draws a price cell's text on the background the grid has filled: in its column's colour, or
// as a compared row's change says; white where the row is selected; what the find looks for
// marked as a browser marks it; a price history's "Verlauf" as a small line. The cells, the comparison and the marks come from the grid's
// model; only the part of a cell's text that can be seen is decoded and drawn. It knows of
// the grid only as a scrolled widget: its font, colours and visible part.
class PriceCellPainter
{
public:
    explicit PriceCellPainter(const QAbstractScrollArea &grid);

    void setModel(const PriceGridModel *model) { m_model = model; }
    // The grid's font has changed: the text is measured in the new one.
    void fontChanged();
    void paint(int column, int gridRow, const QRect &rect, TGridDrawState state, QPainter &painter) const;

private:
    QColor textColour(int column, int gridRow) const;
    void paintTrend(int gridRow, const QRect &rect, bool selected, QPainter &painter) const;
    void paintMarks(std::string_view text, std::size_t first, std::size_t last, std::int64_t firstX, const QRect &rect,
                    bool selected, QPainter &painter) const;

    const QAbstractScrollArea &m_grid;
    const PriceGridModel *m_model = nullptr;
    TextWidths m_textWidths;
};
