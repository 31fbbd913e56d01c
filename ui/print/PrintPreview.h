#pragma once

#include "ui_PrintPreview.h"

#include <QDialog>

#include <memory>

class PricePagePainter;

// "Seitenansicht": the printed pages on the screen, one at a time, with page navigation,
// zoom and a button that prints them. It holds the pages' painter, never painted pages, so it
// opens at once and stays small whatever the list's length.
class PrintPreviewDialog : public QDialog, public Ui::PrintPreviewDialog
{
    Q_OBJECT

public:
    PrintPreviewDialog(std::unique_ptr<PricePagePainter> pages, QWidget *parent);
    ~PrintPreviewDialog() override;

    const PricePagePainter &pages() const { return *m_pages; }
    // Shows these pages instead, at the same page where there is one: the grid changed.
    void setPages(std::unique_ptr<PricePagePainter> pages);

signals:
    // The user wants the pages printed: the owner shows the print dialog.
    void printRequested();

private:
    void showPageCount();
    void showPage(int page);
    void showZoom(qreal zoom);
    void zoomChosen(int index);
    void stepZoom(int direction);

    std::unique_ptr<PricePagePainter> m_pages;
};
