/*
 * Paints a caption section in two passes: the style draws the face from an option without text,
 * then the caption, read from the model, goes on top as one left-aligned line.
 */
#include "PriceGridHeader.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionHeader>

PriceGridHeader::PriceGridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) { }

void PriceGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;

    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    option.text.clear(); // the style draws the section's face (and any sort mark), the text comes below
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();

    const QString caption = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    if (caption.isEmpty())
        return;
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->setFont(font());
    painter->setPen(option.palette.color(QPalette::ButtonText));
    // Drawing at a point places the baseline there, not the text's top: with the section's top at
    // 0 and an ascent of 12, it lies at 14.
    const qreal baseline = rect.top() + TextInset + QFontMetricsF(font()).ascent();
    painter->drawText(QPointF(rect.left() + TextInset, baseline), caption);
    painter->restore();
}
