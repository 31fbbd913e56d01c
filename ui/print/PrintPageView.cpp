/*
 * Draws one page of a PricePagePainter as a white sheet with a shadow on a grey ground, and turns
 * pages and zooms by keys and wheel. A new page set, fit, zoom or view size first settles m_zoom
 * and then the scroll bar ranges computed from it. The painter is borrowed, so its owner must hand
 * over other pages before destroying the old ones. The signals carry the page and zoom after
 * clamping, so surrounding controls can follow them.
 */
#include "print/PrintPageView.h"

#include "print/PricePagePainter.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// Room around the sheet, in screen pixels.
constexpr int Border = 12;
const QColor DeskColour(128, 128, 128);
const QColor ShadowColour(64, 64, 64);
} // namespace

PrintPageView::PrintPageView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent() fills the whole viewport itself, so a background drawn first would be wasted.
    viewport()->setAutoFillBackground(false);
}

void PrintPageView::setPages(const PricePagePainter *pages)
{
    m_pages = pages;
    m_page = 0;
    applyFit();
    updateScrollBars();
    viewport()->update();
    emit pageChanged(m_page);
}

void PrintPageView::setPage(int page)
{
    if (!m_pages)
        return;
    // Callers may ask for one page too far, such as -1 or the page count; the clamp makes that the
    // first or last page. It needs a painter with at least one page.
    page = std::clamp(page, 0, m_pages->pageCount() - 1);
    if (page == m_page)
        return;
    m_page = page;
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit pageChanged(m_page);
}

void PrintPageView::setZoom(qreal zoom)
{
    // The fit is dropped before the early return: a zoom equal to the fitted one must still stop
    // following the window's size.
    m_fit = Fit::None;
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    updateScrollBars();
    viewport()->update();
    emit zoomChanged(m_zoom);
}

void PrintPageView::setFit(Fit fit)
{
    m_fit = fit;
    applyFit();
    updateScrollBars();
    viewport()->update();
}

qreal PrintPageView::scale() const
{
    // At 96 dpi and zoom 0.5, UnitsPerInch units of the page cover 48 pixels.
    return m_zoom * logicalDpiX() / PricePagePainter::UnitsPerInch;
}

QSize PrintPageView::paperPixels() const
{
    if (!m_pages)
        return {};
    const QSize paper = m_pages->paperSize();
    return QSize(int(std::ceil(paper.width() * scale())), int(std::ceil(paper.height() * scale())));
}

void PrintPageView::applyFit()
{
    if (!m_pages || m_fit == Fit::None)
        return;
    const QSize paper = m_pages->paperSize();
    const qreal perZoom = qreal(logicalDpiX()) / PricePagePainter::UnitsPerInch;
    // The zoom at which paper and both borders just fill the view: paper 8 inches wide is 768
    // pixels at 96 dpi, so a view of 408 pixels gives (408 - 24) / 768 = 0.5.
    const qreal byWidth = (viewport()->width() - 2 * Border) / (paper.width() * perZoom);
    const qreal byHeight = (viewport()->height() - 2 * Border) / (paper.height() * perZoom);
    const qreal zoom = std::clamp(m_fit == Fit::Width ? byWidth : std::min(byWidth, byHeight), MinZoom, MaxZoom);
    if (zoom != m_zoom) {
        m_zoom = zoom;
        emit zoomChanged(m_zoom);
    }
}

void PrintPageView::updateScrollBars()
{
    const QSize paper = paperPixels();
    const QSize view = viewport()->size();
    // The ranges count the border on both sides. A sheet 1000 pixels high in a view of 600 scrolls
    // by up to 1000 + 24 - 600 = 424, which leaves its lower edge 12 pixels above the view's.
    horizontalScrollBar()->setRange(0, std::max(0, paper.width() + 2 * Border - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, paper.height() + 2 * Border - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void PrintPageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    applyFit();
    updateScrollBars();
}

void PrintPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), DeskColour);
    if (!m_pages)
        return;
    const QSize paper = paperPixels();
    // A sheet smaller than the view is centred; a larger one starts at the border and is moved by
    // the scroll bar.
    const int left = std::max(Border, (viewport()->width() - paper.width()) / 2) - horizontalScrollBar()->value();
    const int top = std::max(Border, (viewport()->height() - paper.height()) / 2) - verticalScrollBar()->value();
    const QRect sheet(QPoint(left, top), paper);
    painter.fillRect(sheet.translated(3, 3), ShadowColour);
    painter.fillRect(sheet, Qt::white);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(sheet);
    painter.translate(left, top);
    painter.scale(scale(), scale());
    // paintPage() counts from the corner of the printable area, where a printer's painter has its
    // origin; on the screen the paper's margins have to be added.
    painter.translate(m_pages->printableRect().topLeft());
    m_pages->paintPage(painter, m_page);
}

void PrintPageView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        setPage(m_page + 1);
        return;
    case Qt::Key_PageUp:
        setPage(m_page - 1);
        return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            setPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier && m_pages) {
            setPage(m_pages->pageCount() - 1);
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PrintPageView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch of a usual wheel is 120, so a delta of 240 is two steps and takes the zoom
        // from 1.0 to 1.5625.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            setZoom(m_zoom * std::pow(1.25, steps));
        event->accept();
        return;
    }
    // Past the end of a page the wheel turns it, as paging through a document does.
    QScrollBar *bar = verticalScrollBar();
    const int delta = event->angleDelta().y();
    if (delta < 0 && bar->value() == bar->maximum() && m_pages && m_page + 1 < m_pages->pageCount()) {
        setPage(m_page + 1);
        event->accept();
        return;
    }
    // Turning back goes on at the foot of the previous page. setPage() scrolls to the top, so the
    // bar is moved down only after it.
    if (delta > 0 && bar->value() == bar->minimum() && m_page > 0) {
        setPage(m_page - 1);
        bar->setValue(bar->maximum());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}
