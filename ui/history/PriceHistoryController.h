#pragma once

#include "common/JobReports.h"

#include "pricelist/BackgroundRelease.h"
#include "pricelist/StoppingJobs.h"
#include "pricelist/history/BackgroundHistory.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class HistoryBar;
class PriceGridModel;
class PriceGridView;
class PriceHistoryChart;
class PriceListFileDialog;
class QDockWidget;
struct PriceHistorySeries;

// The price history of the shown list's articles over older lists of the supplier: choosing
// the older lists, reading them on other threads with their progress in the history bar, then
// the chart of the current article in its dock, which follows the grid's current row, and the
// grid's columns "Verlauf" and "seit", until the dock or the bar is closed, a comparison takes
// the columns' places, or a new list is loaded. The columns themselves are the grid's model's:
// this hands them over and hears from it.
class PriceHistoryController : public QObject
{
    Q_OBJECT

public:
    PriceHistoryController(PriceGridView *grid, HistoryBar *bar, QDockWidget *dock, PriceHistoryChart *chart,
                           QWidget *window);
    ~PriceHistoryController() override;

    // Asks for the older lists in a file dialog and reads them.
    void chooseOlderLists();
    // The same with files chosen elsewhere; a history shown or being read gives way.
    void readOlderLists(const QStringList &paths);
    // Stops the reading and leaves the grid as it was, or ends the history shown.
    void close();

    bool reading() const { return m_reading != nullptr; }
    // A history is shown, in the dock and the grid.
    bool showing() const;
    const pricelist::PriceHistory *history() const;

    // The window is closing: reading stops at once.
    void stopWork();

private:
    void showReadingProgress();
    void readingDone();
    void show(std::shared_ptr<const pricelist::HistoryColumns> columns);
    // Hides the dock and the bar, and takes the history out of the grid, if it shows one.
    void end();
    // What the model announces: a history shown in the grid, in place of `replaced`; one
    // shown no more, whoever ended it.
    void historyStarted(std::shared_ptr<const pricelist::HistoryColumns> replaced);
    void historyEnded(std::shared_ptr<const pricelist::HistoryColumns> ended);
    void fitColumns();
    void followCurrentRow();
    PriceHistorySeries seriesOf(int gridRow) const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // As the comparison does: a stopped reading is let go once it has ended, without the
    // window waiting; until then it reads the grid's table, which must not change meanwhile.
    void retireReading();
    void letGoOfEndedReadings();
    void waitForRetiredReadings();
    // The grid's rows are about to change under a reading: it stops, as Escape would stop it.
    void rowsAboutToChange();

    PriceGridView *m_grid;
    PriceGridModel *m_model;
    HistoryBar *m_bar;
    QDockWidget *m_dock;
    PriceHistoryChart *m_chart;
    QWidget *m_window;
    PriceListFileDialog *m_dialog = nullptr;

    int m_chosenLists = 0; // of the reading at work
    // The grid rows of the list itself, caption row included, as the reading at work began and
    // for the history shown: a comparison's gone articles follow them, and the list lacks those.
    int m_readRows = 0;
    int m_historyRows = 0;
    std::unique_ptr<pricelist::BackgroundHistory> m_reading;
    JobReports m_readingReports{this};
    pricelist::BackgroundRelease m_release;
    pricelist::StoppingJobs<pricelist::BackgroundHistory> m_stoppingReadings{m_release};
};
