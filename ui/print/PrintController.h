#pragma once

#include <QObject>
#include <QPageLayout>
#include <QString>

#include <chrono>
#include <memory>

class PriceGridModel;
class PriceGridView;
class PricePagePainter;
class QPrinter;
class QWidget;

// Printing and the preview of what the grid shows: the print dialog, the pages printed in
// slices between events with their progress and a cancel button, and a clear message when
// the printer or the file fails. Available while the grid holds articles and no list is read.
class PrintController : public QObject
{
    Q_OBJECT

public:
    PrintController(PriceGridView *grid, QWidget *window);
    ~PrintController() override;

    // "Drucken...": the print dialog, then the pages it asks for.
    void print();
    // "Seitenansicht...": the pages on the screen, from where they can be printed.
    void preview();

    bool isAvailable() const { return m_available; }
    // The list's file name, shown in each page's header.


    // Kept from one print to the next, so the dialog offers what was chosen last. Created on
    // first use: asking the system for its printers can take a moment.
    QPrinter &printer();

    // Figures of the latest print, for the benchmark: the longest time the window went
    // without handling events while pages were drawn, and how long finishing the printer's
    // output took once the last page was drawn (also without events).
    struct Statistics
    {
        std::chrono::nanoseconds longestSlice{0};
        std::chrono::nanoseconds finishing{0};
    };
    const Statistics &statistics() const { return m_statistics; }

signals:
    void availabilityChanged(bool available);

private:
    // The pages of what the grid shows now, on the printer's paper: all shown rows, or only the
    // selected ones.
    std::unique_ptr<PricePagePainter> document(bool selectionOnly);
    bool hasSelection() const;
    // Turns the printer's paper as the pages of what the grid shows need it.
    void chooseOrientation();
    // The print dialog over `parent`; then prints. True if the dialog was confirmed.
    bool runPrintDialog(QWidget *parent);
    // Prints what the printer's settings ask for.
    void printPages(QWidget *parent);
    void updateAvailability();
    // The shown list's file name, for the pages' heading and the print job.
    QString listFileName() const;

    PriceGridView *m_grid;
    PriceGridModel *m_model;
    QWidget *m_window;
    std::unique_ptr<QPrinter> m_printer;
    QPageLayout::Orientation m_chosenOrientation = QPageLayout::Portrait; // the user's, in the dialog
    QPageLayout::Orientation m_offeredOrientation = QPageLayout::Portrait;
    bool m_busy = false;      // a dialog or a print of ours runs
    bool m_cellsGone = false; // the grid was emptied while pages were printed
    bool m_available = false;
    Statistics m_statistics;
};
