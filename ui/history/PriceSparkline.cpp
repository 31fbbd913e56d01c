/*
 * Draws optional prices as a small coloured line inside a rectangle. A first pass finds the lowest
 * and highest usable amount, which scale the height. A second pass joins each usable amount to a
 * usable right-hand neighbour, or draws a dot where neither side has one.
 */
#include "history/PriceSparkline.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {


// NaN and infinity count as missing: either would spoil the scale that all points share.
bool hasAmount(const std::optional<double> &amount)
{
    return amount && std::isfinite(*amount);
}

} // namespace

void paintPriceSparkline(QPainter *painter, const QRect &rect, const QList<std::optional<double>> &amounts,
                         const QColor &rise, const QColor &fall, const QColor &level, qreal lineWidth)
{
    // The line's ends and dots stay inside the rectangle.
    const qreal inset = lineWidth * 4 / 3;
    const QRectF area = QRectF(rect).adjusted(inset, inset, -inset, -inset);
    if (!painter || area.width() <= 0 || area.height() <= 0)
        return;
    double lowest = 0;
    double highest = 0;
    bool any = false;
    for (const std::optional<double> &amount : amounts) {
        if (!hasAmount(amount))
            continue;
        // The first usable amount replaces the starting 0, which would otherwise stretch the scale
        // down to zero.
        lowest = any ? std::min(lowest, *amount) : *amount;
        highest = any ? std::max(highest, *amount) : *amount;
        any = true;
    }
    if (!any)
        return;

    const qsizetype count = amounts.size();
    // Call this only for a list that has an amount, as it is dereferenced unchecked. With 10, 15
    // and 20 the middle point gets share 0.5; y grows downwards, hence bottom minus height.
    const auto at = [&](qsizetype list) {
        const qreal x = count == 1 ? area.center().x() : area.left() + area.width() * qreal(list) / qreal(count - 1);
        // A price that never changed runs through the middle.
        const qreal share = highest > lowest ? (*amounts[list] - lowest) / (highest - lowest) : 0.5;
        return QPointF(x, area.bottom() - area.height() * share);
    };

    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(level, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (qsizetype list = 0; list < count; ++list) {
        if (!hasAmount(amounts[list]))
            continue;
        const bool joinedBefore = list > 0 && hasAmount(amounts[list - 1]);
        const bool joinedAfter = list + 1 < count && hasAmount(amounts[list + 1]);
        if (!joinedBefore && !joinedAfter) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(level);
            painter->drawEllipse(at(list), lineWidth, lineWidth);
            continue;
        }
        // The end of a run needs nothing more: the step before it drew the segment arriving here.
        if (!joinedAfter)
            continue;
        const double from = *amounts[list];
        const double to = *amounts[list + 1];
        pen.setColor(to > from ? rise : to < from ? fall : level);
        painter->setPen(pen);
        painter->drawLine(at(list), at(list + 1));
    }
    painter->restore();
}
