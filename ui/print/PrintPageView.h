#pragma once

#include <QAbstractScrollArea>

class PricePagePainter;

// One printed page on the screen, as a sheet of paper at a zoom, scrolled where it is larger
// than the view. The page is drawn afresh from the grid's cells whenever it is shown, so only
// the page in view is ever painted, however long the list.
class PrintPageView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class Fit { None, Width, WholePage };

    explicit PrintPageView(QWidget *parent = nullptr);

    void setPages(const PricePagePainter *pages);
    int page() const { return m_page; }
    void setPage(int page);

    // 1.0 shows the paper at its real size.
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    void setFit(Fit fit);
    Fit fit() const { return m_fit; }

    static constexpr qreal MinZoom = 0.1;
    static constexpr qreal MaxZoom = 8.0;

signals:
    void pageChanged(int page);
    void zoomChanged(qreal zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Screen pixels to a unit of the page at the current zoom.
    qreal scale() const;
    QSize paperPixels() const;
    void applyFit();
    void updateScrollBars();

    const PricePagePainter *m_pages = nullptr;
    int m_page = 0;
    qreal m_zoom = 1.0;
    Fit m_fit = Fit::Width;
};
