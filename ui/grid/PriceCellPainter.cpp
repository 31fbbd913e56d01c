#include "grid/PriceCellPainter.h"

#include "grid/CellColours.h"
#include "pricelist/table/GridGeometry.h"
#include "grid/PriceGridModel.h"
#include "history/PriceSparkline.h"

#include "pricelist/Windows1252.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QColor SelectedTextColour(255, 255, 255);
// Found text is marked as a browser marks it; on a selected row the marked letters turn dark,
// as white on yellow could not be read.
const QColor MarkColour(255, 255, 0);
const QColor MarkedSelectedTextColour(0, 0, 0);
constexpr int TextInset = grid::CellTextInset;

} // namespace

PriceCellPainter::PriceCellPainter(const QAbstractScrollArea &grid) : m_grid(grid), m_textWidths(grid.font()) { }

void PriceCellPainter::fontChanged()
{
    m_textWidths = TextWidths(m_grid.font());
}

void PriceCellPainter::paint(int column, int gridRow, const QRect &rect, TGridDrawState state, QPainter &painter) const
{
    if (!m_model || gridRow <= 0 || column < 0 || column >= m_model->columnCount())
        return;
    if (column == pricelist::TrendColumn && m_model->historyColumns()) {
        paintTrend(gridRow, rect, state.testFlag(GridDrawFlag::gdSelected), painter);
        return;
    }

    const std::string_view text = m_model->cell(column, gridRow);
    if (text.empty())
        return;

    // Only the part of the text that can be seen is decoded and drawn: a cell may hold
    // megabytes, in a column fitted to be millions of pixels wide.
    const QRect visible = rect.intersected(m_grid.viewport()->rect());
    if (visible.isEmpty())
        return;
    const std::int64_t scale = TextWidths::Scale;
    const std::int64_t visibleLeft = std::int64_t(visible.left()) * scale;
    const std::int64_t visibleRight = std::int64_t(visible.right() + 1) * scale;
    std::int64_t x = std::int64_t(rect.left() + TextInset) * scale;
    std::size_t first = 0;
    while (first < text.size()) {
        const std::int64_t advance = m_textWidths.scaledAdvance(static_cast<unsigned char>(text[first]));
        if (x + advance > visibleLeft)
            break;
        x += advance;
        ++first;
    }
    const std::int64_t firstX = x;
    std::size_t last = first;
    while (last < text.size() && x < visibleRight)
        x += m_textWidths.scaledAdvance(static_cast<unsigned char>(text[last++]));

    QString slice(static_cast<qsizetype>(last - first), Qt::Uninitialized);
    pricelist::decodeForScreen(text.substr(first, last - first), reinterpret_cast<char16_t *>(slice.data()));

    painter.setClipRect(visible, Qt::IntersectClip);
    painter.setFont(m_grid.font());
    const bool selected = state.testFlag(GridDrawFlag::gdSelected);
    painter.setPen(selected ? SelectedTextColour : textColour(column, gridRow));
    const qreal baseline = rect.top() + TextInset + QFontMetricsF(m_grid.font()).ascent();
    painter.drawText(QPointF(qreal(firstX) / scale, baseline), slice);
    paintMarks(text, first, last, firstX, rect, selected, painter);
}

QColor PriceCellPainter::textColour(int column, int gridRow) const
{
    return cellTextColour(column, m_model->mark(gridRow), m_grid.palette().color(QPalette::Text));
}

void PriceCellPainter::paintTrend(int gridRow, const QRect &rect, bool selected, QPainter &painter) const
{
    const std::vector<std::optional<double>> trend = m_model->historyColumns()->trend(m_model->table(), gridRow);
    if (trend.empty())
        return;
    // On a selected row the line is drawn in the selection's text colour, where red and green
    // could not be told from the highlight.
    const QColor level = selected ? SelectedTextColour : m_grid.palette().color(QPalette::Text);
    painter.save();
    painter.setClipRect(rect.intersected(m_grid.viewport()->rect()), Qt::IntersectClip);
    paintPriceSparkline(&painter, rect.adjusted(TextInset, 3, -TextInset, -3), QList(trend.begin(), trend.end()),
                        selected ? level : RiseColour, selected ? level : FallColour, level);
    painter.restore();
}

void PriceCellPainter::paintMarks(std::string_view text, std::size_t first, std::size_t last, std::int64_t firstX,
                                  const QRect &rect, bool selected, QPainter &painter) const
{
    const pricelist::TextMatcher &marks = m_model->marks();
    if (marks.empty() || first >= last)
        return;
    thread_local std::vector<std::pair<std::size_t, std::size_t>> found;
    marks.occurrences(text, first, last, found);
    // Kept between cells to spare an allocation a cell, but not at the size a cell of megabytes
    // of one letter may have needed.
    struct Release
    {
        ~Release()
        {
            if (found.capacity() > 4096)
                std::vector<std::pair<std::size_t, std::size_t>>().swap(found);
        }
    } release;
    if (found.empty())
        return;

    const std::int64_t scale = TextWidths::Scale;
    const qreal baseline = rect.top() + TextInset + QFontMetricsF(m_grid.font()).ascent();
    std::size_t at = first;
    std::int64_t x = firstX;
    for (const auto &[begin, end] : found) {
        if (end <= first)
            continue;
        if (begin >= last)
            break;
        const std::size_t from = std::max(begin, first);
        const std::size_t to = std::min(end, last);
        while (at < from)
            x += m_textWidths.scaledAdvance(static_cast<unsigned char>(text[at++]));
        const std::int64_t left = x;
        while (at < to)
            x += m_textWidths.scaledAdvance(static_cast<unsigned char>(text[at++]));

        // The mark goes behind the letters: fill, then draw the marked letters again on it.
        const QRectF mark(qreal(left) / scale, rect.top() + 1, qreal(x - left) / scale, rect.height() - 2);
        painter.fillRect(mark, MarkColour);
        QString letters(static_cast<qsizetype>(to - from), Qt::Uninitialized);
        pricelist::decodeForScreen(text.substr(from, to - from), reinterpret_cast<char16_t *>(letters.data()));
        painter.save();
        painter.setClipRect(mark, Qt::IntersectClip);
        if (selected)
            painter.setPen(MarkedSelectedTextColour);
        painter.drawText(QPointF(qreal(left) / scale, baseline), letters);
        painter.restore();
    }
}
