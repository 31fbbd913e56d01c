#pragma once

#include "pricelist/compare/BackgroundComparison.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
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

signals:
    // reading() has changed.
    void readingChanged();

private:
    void start(const QString &absolutePath);
    void lookAtReading();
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
    // older list's hundreds of megabytes held the window for tens of milliseconds. The window
    // hands it over and never waits; the thread frees one comparison after another.
    void release(std::shared_ptr<const pricelist::ComparedLists> lists);
    // Stops the reading and comparing at work and hands it to the same thread, which waits for
    // it to end: under load a thread may take a while to be given a core and see the request.
    void retireReading();
    // Until a reading handed over has ended it may still read the grid's table, which must
    // not change meanwhile: milliseconds after its stop request, long past when this is called.
    void waitForRetiredReadings();
    void releaseAsHandedOver(const std::stop_token &stop);

    PriceGridView *m_grid;
    PriceGridModel *m_model;
    ComparisonBar *m_bar;
    QWidget *m_window;
    PriceListFileDialog *m_dialog;
    QShortcut *m_cancelKey;

    std::unique_ptr<pricelist::BackgroundComparison> m_reading;
    QTimer m_readingWatch;
    QString m_olderPath; // the older list's file, absolute
    QString m_shownPath; // ... of the comparison shown
    QString m_lastMessage;

    std::mutex m_releaseMutex;
    std::condition_variable_any m_releaseWake;   // something was handed over
    std::condition_variable_any m_readingsEnded; // the readings handed over have ended
    std::vector<std::shared_ptr<const pricelist::ComparedLists>> m_toRelease;
    struct RetiredReading
    {
        std::unique_ptr<pricelist::BackgroundComparison> reading;
        bool mayRead; // stopped before it was done: it may still read the grid's table
    };
    std::vector<RetiredReading> m_readingsToEnd;
    int m_retiredReadings = 0; // handed over, not done when stopped, and not yet ended
    std::jthread m_releasing; // after what it uses: it finishes and is joined before they go
};
