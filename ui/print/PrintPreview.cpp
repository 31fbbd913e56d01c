/*
 * Runs the preview window: it owns the pages, lends them to PageView1 and ties buttons, spin box,
 * zoom box and shortcuts to that view. Requests go to the view, and its pageChanged and
 * zoomChanged signals come back to showPage() and showZoom(), which set the controls to what the
 * view really shows. Printing is left to whoever receives printRequested. m_pages must hold the
 * new pages before the view is given them, because showPage() reads the page count from it.
 */
#include "print/PrintPreview.h"

#include "print/PricePagePainter.h"

#include <QKeySequence>
#include <QShortcut>

#include <array>
#include <cmath>
#include <utility>

namespace {

// The fixed zooms offered after the two fits, in percent.
constexpr std::array<int, 7> Zooms = {25, 50, 75, 100, 150, 200, 400};
// Positions in ZoomBox; they must match the order in which the constructor adds the entries.
constexpr int WidthEntry = 0;
constexpr int WholePageEntry = 1;
constexpr int FirstZoomEntry = 2;

} // namespace

PrintPreviewDialog::PrintPreviewDialog(std::unique_ptr<PricePagePainter> pages, QWidget *parent)
    : QDialog(parent), m_pages(std::move(pages))
{
    setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    ZoomBox->addItem(QStringLiteral("Seitenbreite"));
    ZoomBox->addItem(QStringLiteral("Ganze Seite"));
    for (const int percent : Zooms)
        ZoomBox->addItem(QStringLiteral("%1 %").arg(percent));
    // Matches the fit the view starts with. Setting the index in code does not emit activated, so
    // zoomChosen() does not run here.
    ZoomBox->setCurrentIndex(WidthEntry);

    showPageCount();

    connect(PageView1, &PrintPageView::pageChanged, this, &PrintPreviewDialog::showPage);
    connect(PageView1, &PrintPageView::zoomChanged, this, &PrintPreviewDialog::showZoom);
    // The spin box counts from 1 and the view from 0: a 5 typed here shows page index 4.
    connect(PageSpinBox, &QSpinBox::valueChanged, this, [this](int value) { PageView1->setPage(value - 1); });
    connect(FirstPageButton, &QToolButton::clicked, this, [this] { PageView1->setPage(0); });
    connect(PreviousPageButton, &QToolButton::clicked, this, [this] { PageView1->setPage(PageView1->page() - 1); });
    connect(NextPageButton, &QToolButton::clicked, this, [this] { PageView1->setPage(PageView1->page() + 1); });
    connect(LastPageButton, &QToolButton::clicked, this, [this] { PageView1->setPage(m_pages->pageCount() - 1); });
    connect(ZoomBox, &QComboBox::activated, this, &PrintPreviewDialog::zoomChosen);
    connect(ZoomInButton, &QToolButton::clicked, this, [this] { stepZoom(1); });
    connect(ZoomOutButton, &QToolButton::clicked, this, [this] { stepZoom(-1); });
    connect(PrintButton, &QPushButton::clicked, this, &PrintPreviewDialog::printRequested);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *print = new QShortcut(QKeySequence::Print, this);
    connect(print, &QShortcut::activated, this, &PrintPreviewDialog::printRequested);
    auto *zoomIn = new QShortcut(QKeySequence::ZoomIn, this);
    connect(zoomIn, &QShortcut::activated, this, [this] { stepZoom(1); });
    auto *zoomOut = new QShortcut(QKeySequence::ZoomOut, this);
    connect(zoomOut, &QShortcut::activated, this, [this] { stepZoom(-1); });

    // Comes after the connections, because the pageChanged it emits gives the spin box and the
    // page buttons their first state.
    PageView1->setPages(m_pages.get());
    PageView1->setFocus();
}

PrintPreviewDialog::~PrintPreviewDialog() = default;

void PrintPreviewDialog::setPages(std::unique_ptr<PricePagePainter> pages)
{
    // The view lets go of the old pages before they go.
    const int page = PageView1->page();
    // The old pages live on in this local until the method returns, as the view still points to
    // them until its setPages() call.
    const std::unique_ptr<PricePagePainter> old = std::exchange(m_pages, std::move(pages));
    showPageCount();
    PageView1->setPages(m_pages.get());
    // setPages() went back to the first page; this returns to where the user was. Index 9 becomes
    // 3 if only four pages are left.
    PageView1->setPage(page);
}

void PrintPreviewDialog::showPageCount()
{
    const int count = m_pages->pageCount();
    // A smaller range can change the spin box's value, which would turn the page in a view that
    // may still hold the old pages.
    const QSignalBlocker blocker(PageSpinBox);
    PageSpinBox->setRange(1, count);
    PageCountLabel->setText(QStringLiteral("von %1").arg(count));
}

void PrintPreviewDialog::showPage(int page)
{
    const QSignalBlocker blocker(PageSpinBox);
    PageSpinBox->setValue(page + 1);
    const int last = m_pages->pageCount() - 1;
    FirstPageButton->setEnabled(page > 0);
    PreviousPageButton->setEnabled(page > 0);
    NextPageButton->setEnabled(page < last);
    LastPageButton->setEnabled(page < last);
}

void PrintPreviewDialog::showZoom(qreal zoom)
{
    // A fit keeps its entry; a zoom of the user's own shows its percentage.
    if (PageView1->fit() == PrintPageView::Fit::Width)
        ZoomBox->setCurrentIndex(WidthEntry);
    else if (PageView1->fit() == PrintPageView::Fit::WholePage)
        ZoomBox->setCurrentIndex(WholePageEntry);
    else {
        // A zoom between the entries shows as the box's placeholder.
        const QString percent = QStringLiteral("%1 %").arg(std::lround(zoom * 100));
        ZoomBox->setPlaceholderText(percent);
        // 150 % is found as entry 6; 125 % is not in the list, so findText() gives -1 and the box
        // shows the placeholder instead.
        ZoomBox->setCurrentIndex(ZoomBox->findText(percent));
    }
    ZoomInButton->setEnabled(zoom < PrintPageView::MaxZoom);
    ZoomOutButton->setEnabled(zoom > PrintPageView::MinZoom);
}

// Entries after the two fits map to Zooms by their distance from FirstZoomEntry: index 4 is
// Zooms[2], 75 percent, a zoom of 0.75.
void PrintPreviewDialog::zoomChosen(int index)
{
    if (index == WidthEntry)
        PageView1->setFit(PrintPageView::Fit::Width);
    else if (index == WholePageEntry)
        PageView1->setFit(PrintPageView::Fit::WholePage);
    else if (index >= FirstZoomEntry)
        PageView1->setZoom(Zooms[std::size_t(index - FirstZoomEntry)] / 100.0);
    // The view emits zoomChanged only when the number changes. Going from a fit to an equal fixed
    // zoom changes the fit alone, so the box is brought up to date here.
    showZoom(PageView1->zoom());
}

void PrintPreviewDialog::stepZoom(int direction)
{
    // 0.8 is the inverse of 1.25, so a step in and a step out return to the same zoom, unless a
    // limit cut one short.
    PageView1->setZoom(PageView1->zoom() * (direction > 0 ? 1.25 : 0.8));
    showZoom(PageView1->zoom());
}
