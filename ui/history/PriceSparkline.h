#pragma once

#include <QList>

#include <optional>

class QColor;
class QPainter;
class QRect;

// An article's Einkaufspreis over the supplier's lists as a small line in `rect`, oldest list
// left, for a grid cell or a printed row: only a painter and a rectangle are needed. The lists
// are spaced evenly and the amounts fill the height. Each step from one list to the next is
// coloured as the comparison colours a change: `rise` where the price went up, `fall` where it
// went down, `level` where it stayed; so a price that rose and then fell back shows both. A
// list without an amount (it lacks the article, or gives "auf Anfrage") breaks the line; an
// amount with no neighbour to join is a dot in `level`. `lineWidth` is in the painter's units:
// 1.5 pixels on the screen are thick enough to tell red from green at a cell's size, and thin
// enough to leave the line's shape; on paper the line is as thick for the eye.
void paintPriceSparkline(QPainter *painter, const QRect &rect, const QList<std::optional<double>> &amounts,
                         const QColor &rise, const QColor &fall, const QColor &level, qreal lineWidth = 1.5);
