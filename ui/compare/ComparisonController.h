#pragma once

#include "common/JobReports.h"

#include "pricelist/BackgroundRelease.h"
#include "pricelist/StoppingJobs.h"
#include "pricelist/compare/BackgroundComparison.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class ComparisonBar;
class PriceGridModel;
class PriceGridView;
class PriceListFileDialog;
class QShortcut;

// Comparing the shown list with an older one: choosing and reading the older list on another
// thread, with its progress in the comparison bar; then the compared grid (the gone articles
// behind the list's rows, "Vorher" and "Änderung" after its columns) until the bar is closed
// or a new list is loaded; "Nur Änderungen zeigen" and the steps from change to change. The
// compared grid itself is the grid's model's: this hands it the comparison and hears from it.
class ComparisonController : public QObject
{
    Q_OBJECT

public:
    ComparisonController(PriceGridView *grid, ComparisonBar *bar, QWidget *window);
    ~ComparisonController() override;

    // Asks for the older list in a file dialog and compares with it.
    void compareWithOlderList();
    // The same with a file chosen elsewhere.
    void compareWith(const QString &path);
    // Ends the comparison, or stops reading the older list and leaves the grid as it was.
    void close();

    // The older list is being read or compared.
    bool reading() const { return m_reading != nullptr; }
    // The grid shows a comparison.
    bool comparing() const;
    const pricelist::ComparedLists *lists() const;
    // The file of the older list the grid is compared with; empty while it shows none.
    QString olderListPath() const { return comparing() ? m_shownPath : QString(); }
    // The last message about the older list, as shown to the user.
    const QString &lastMessage() const { return m_lastMessage; }

    // The window is closing: reading stops at once.
    void stopWork();

private:
    void start(const QString &absolutePath);
    // What the reading at work reports: the line it has come to, and its end.
    void showReadingProgress();
    void readingDone();
    void cancelReading();
    void take(pricelist::BackgroundComparison::Outcome outcome);
    // Shows the compared grid of `lists` in place of the list alone or an earlier comparison;
    // nullptr goes back to the list alone. The current article stays current where it is shown.
    // `removedRows` are the gone articles of `lists`, lent by its older table.
    void showInGrid(std::shared_ptr<const pricelist::ComparedLists> lists, pricelist::PriceTable::LentRows removedRows);
    // What the model announces: a new list stops the reading (the model has ended the
    // comparison already); a comparison shown no more is freed elsewhere.
    void loadStarted();
    void comparisonStarted(std::shared_ptr<const pricelist::ComparedLists> replaced);
    void comparisonEnded(std::shared_ptr<const pricelist::ComparedLists> ended);
    void onlyChangesToggled(bool on);
    void stepToChange(bool forward);
    void showSummary();
    void fitAddedColumns();
    // Gives what a comparison no longer shown holds back on another thread: unmapping the
    // older list's hundreds of megabytes held the window for tens of milliseconds.
    void release(std::shared_ptr<const pricelist::ComparedLists> lists);
    // Stops the reading and comparing at work. The window never waits for it: under load a
    // thread may take a while to be given a core and see the request. Once it reports its end
    // it goes to the same thread, which waits for it.
    void retireReading();
    // Stopped readings that have reported their end are let go.
    void letGoOfEndedReadings();
    // Until a stopped reading has ended it may still read the grid's table, which must not
    // change meanwhile: milliseconds after its stop request, long past when this is called.
    void waitForRetiredReadings();

    PriceGridView *m_grid;
    PriceGridModel *m_model;
    ComparisonBar *m_bar;
    QWidget *m_window;
    PriceListFileDialog *m_dialog;
    QShortcut *m_cancelKey;

    std::unique_ptr<pricelist::BackgroundComparison> m_reading;
    JobReports m_readingReports{this};
    QString m_olderPath; // the older list's file, absolute
    QString m_shownPath; // ... of the comparison shown
    QString m_lastMessage;

    pricelist::BackgroundRelease m_release;
    // Stopped before they were done: they may still read the grid's table until they end.
    pricelist::StoppingJobs<pricelist::BackgroundComparison> m_stoppingReadings{m_release};
};
