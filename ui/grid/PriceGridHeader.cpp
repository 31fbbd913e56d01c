#include "grid/PriceGridHeader.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QRect>
#include <QStyleOptionHeader>

PriceGridHeader::PriceGridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) { }

QRect PriceGridHeader::faceRect(const QRect &section, const QRect &inView)
{
    if (section.width() <= inView.width() + 4 * FaceOverhang)
        return section;
    const int left = std::max(section.left(), inView.left() - FaceOverhang);
    const int right = std::min(section.right(), inView.right() + FaceOverhang);
    if (left > right)
        return {};
    return QRect(QPoint(left, section.top()), QPoint(right, section.bottom()));
}

void PriceGridHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second of two quick clicks arrives as a double-click, and the release after it makes
    // no click of its own. On a caption it is a click like any other: taken as a press, its
    // release clicks. On the edge between two captions it stays Qt's (fitting the column).
    const int x = event->position().toPoint().x();
    const int visual = visualIndexAt(x);
    if (visual < 0) {
        QHeaderView::mouseDoubleClickEvent(event);
        return;
    }
    const int section = logicalIndex(visual);
    const int left = sectionViewportPosition(section);
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const bool onEdge = (x < left + grip && visual > 0) || x > left + sectionSize(section) - grip;
    if (onEdge)
        QHeaderView::mouseDoubleClickEvent(event);
    else
        QHeaderView::mousePressEvent(event);
}

void PriceGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;

    QStyleOptionHeaderV2 option;
    // The header's orientation and state first: without them a sort mark sits as in a row header.
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    option.text.clear(); // the style draws the section's face (and any sort mark), the text comes below
    painter->save();
    const QRect face = faceRect(rect, viewport()->rect());
    if (face == rect) {
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
    } else if (face.isValid()) {
        // What Qt's common style does for CE_Header, with the face cut down; the sort mark
        // goes where the whole section puts it, mostly out of sight. (A style that draws
        // CE_Header its own way differs here, on columns far wider than the view only.)
        painter->setClipRect(rect, Qt::IntersectClip);
        QStyleOptionHeaderV2 faceOption = option;
        faceOption.rect = face;
        style()->drawControl(QStyle::CE_HeaderSection, &faceOption, painter, this);
        if (option.sortIndicator != QStyleOptionHeader::None) {
            QStyleOptionHeaderV2 arrow = option;
            arrow.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &option, this);
            style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
        }
    }
    painter->restore();

    const QString caption = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    if (caption.isEmpty())
        return;
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->setFont(font());
    painter->setPen(option.palette.color(QPalette::ButtonText));
    const qreal baseline = rect.top() + TextInset + QFontMetricsF(font()).ascent();
    painter->drawText(QPointF(rect.left() + TextInset, baseline), caption);
    painter->restore();
}
