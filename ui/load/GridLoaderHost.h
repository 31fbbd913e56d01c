#pragma once

#include "grid/TextWidths.h"

#include "pricelist/read/Loader.h"
#include "pricelist/WindowSteps.h"

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <string>

class PriceGridModel;
class PriceGridView;
class QFileDialog;
class QStatusBar;
class QWidget;

// How a load shares the one thread with the window: events run between lines, but no more
// often than there could be something to do, and the screen is brought up to date no more
// often than a person can see it.
struct LoadPacing
{
    std::chrono::microseconds pumpInterval{4000};
    std::chrono::microseconds repaintInterval{pricelist::WindowSlice};
};

// Figures of the latest load, for the load benchmark.
struct LoadStatistics
{
    long long pumps = 0;         // times events were handled
    long long screenUpdates = 0; // times grid and status bar were brought up to date
    std::chrono::nanoseconds longestGap{0}; // longest time the window handled no events
    std::chrono::steady_clock::time_point firstRowsShown{}; // when the grid first showed articles
};

// The loader's view of the main window: its file dialog, grid, status bar and message boxes,
// and the pacing that lets a load share the thread with the window's events. The loader
// writes into the grid's table with every line, and the columns widen to show what is
// written; the screen follows at the pace above.
class GridLoaderHost final : public QObject, public pricelist::LoaderHost, private pricelist::WorkerFilledGrid
{
    Q_OBJECT

public:
    GridLoaderHost(QWidget *window, QFileDialog *dialog, PriceGridView *grid, PriceGridModel *model,
                   QStatusBar *statusBar);

    std::optional<pricelist::ChosenFile> choosePriceList() override;
    void loadBegins() override;
    void loadEnds() override;
    void clearCells() override;
    void writeRow(int row, const pricelist::RowTexts &texts) override;
    bool writeLongRow(int row, const pricelist::RowTexts &values, const pricelist::RowTexts &tails,
                      const pricelist::PriceTable::BetweenSlices &betweenSlices) override;
    void setRowCount(int rowCount) override;
    int maxRowCount() const override;
    void setStatusText(std::string_view text) override;
    void setProgress(long long lineIndex) override;
    void showMessage(std::string_view text) override;
    void processEvents() override;
    void processEventsAfter(std::size_t lineBytes) override;
    bool isClosed() const override { return m_closed; }
    pricelist::WorkerFilledGrid *workerFilledGrid() override { return this; }

    // A file chosen other than in the dialog, as if chosen there: the dialog offers it next.
    pricelist::ChosenFile choose(const QString &path);
    // The absolute path of the file chosen last, in the dialog or otherwise.
    const QString &lastChosenPath() const { return m_lastChosenPath; }

    // The window tells when it is closed and shown again.
    void setClosed(bool closed) { m_closed = closed; }
    void setPacing(const LoadPacing &pacing) { m_pacing = pacing; }
    const LoadStatistics &statistics() const { return m_statistics; }
    const QString &lastMessage() const { return m_lastMessage; }

    // Shows what the loader has written so far: new rows, changed cells, the status text.
    void bringScreenUpToDate();

signals:
    void loadStarted();
    void loadFinished();

private:
    using Clock = std::chrono::steady_clock;

    // Widens a column to this width, unless it is as wide already.
    void widenColumn(int column, int width);

    // The grid as a thread of the loader's fills it.
    pricelist::PriceTable &workerTable() override;
    void measureRow(const pricelist::RowTexts &cells, pricelist::ColumnWidths &widest) const override;
    void rowsWritten(int first, int last) override;
    void columnNeeds(int column, int width) override { widenColumn(column, width); }
    std::chrono::microseconds untilEventsDue() const override;
    bool linePerTurn() const override { return m_pacing.pumpInterval <= Clock::duration::zero(); }

    QWidget *m_window;
    QFileDialog *m_dialog;
    PriceGridView *m_grid;
    PriceGridModel *m_model;
    QStatusBar *m_statusBar;
    const TextWidths m_textWidths; // read by the loader's thread too: never changed
    // Read on every line; kept here and told of every change, also of the user's dragging.
    std::array<int, pricelist::ColumnCount> m_columnWidths{};

    QString m_lastChosenPath;
    QString m_lastMessage;
    bool m_closed = false;

    // The status text waits for the next screen update; progress is kept as the line's index
    // and only put into words then.
    enum class PendingStatus { None, Text, Progress };
    PendingStatus m_pendingStatus = PendingStatus::None;
    std::string m_pendingText;
    long long m_pendingLine = 0;

    // Reading the clock costs about as much as a short line's whole way into the grid in a
    // virtual machine: between lines it is read once this much work has been done, a line
    // counting as its bytes and a little for itself. Even at 100 MB/s that is well under a
    // millisecond; a line of a mebibyte and more is read in slices with a look at the clock
    // after each.
    static constexpr std::size_t ClockLookWork = 32 * 1024;
    static constexpr std::size_t LineWork = 64;
    std::size_t m_workSinceClockLook = 0;

    LoadPacing m_pacing;
    LoadStatistics m_statistics;
    Clock::time_point m_lastPumpEnd{};
    Clock::time_point m_lastRepaint{};
    // Grows when bringing the screen up to date gets slow, so that it never takes more than
    // a fifth of the load's time, however many rows the grid has.
    Clock::duration m_repaintDelay{};
    bool m_firstUpdateOfLoad = true;
    // Time the event handling waited for input, as a modal dialog (Info, a newer load's file
    // dialog) does while it is open: not part of what an update costs.
    Clock::duration m_waitedForInput{};
    Clock::time_point m_waitingSince{};
    bool m_waiting = false;
};
