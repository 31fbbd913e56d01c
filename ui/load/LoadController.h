#pragma once

#include "grid/TextWidths.h"

#include "pricelist/read/Loader.h"
#include "pricelist/read/PriceRecord.h"
#include "pricelist/WindowSteps.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

class PriceGridModel;
class PriceGridView;
class QFileDialog;
class QMessageBox;
class QStatusBar;
class QWidget;

// How the window shows a running load: no more often than a person can see a change; or, with
// no pause between screen updates, a line at a time, each in a turn of its own.
struct LoadPacing
{
    std::chrono::microseconds pumpInterval{4000}; // zero: a line a turn
    std::chrono::microseconds repaintInterval{pricelist::WindowSlice};
};

// Figures of the latest load, for the load benchmark.
struct LoadStatistics
{
    long long pumps = 0;         // times the window was woken by the load
    long long screenUpdates = 0; // times grid and status bar were brought up to date
    std::chrono::nanoseconds longestGap{0}; // longest time the load kept the window's thread busy
    std::chrono::steady_clock::time_point firstRowsShown{}; // when the grid first showed articles
};

// Loads price lists into the main window's grid: the file dialog, the load, which the
// loader's own threads read, and what the window shows of it. A load is started and returns
// at once; the loader wakes the window's thread whenever it has read something, and the
// window shows it in one step, at the pace above, until the closing message. A newer load
// stops the running one, and so does closing the window.
class LoadController final : public QObject, private pricelist::LoaderHost
{
    Q_OBJECT

public:
    LoadController(QWidget *window, QFileDialog *dialog, PriceGridView *grid, PriceGridModel *model,
                   QStatusBar *statusBar);
    ~LoadController() override;

    // Asks for a file in the dialog and loads it; cancelled, nothing changes.
    void chooseAndLoad();
    // Loads a file chosen other than in the dialog, as if chosen there: the dialog offers it next.
    void loadFile(const QString &path);
    // Loads a file the user named by `displayName`, with no file of this machine behind it:
    // it cannot be opened, which is said as for any file.
    void loadNothingNamed(const QString &displayName);
    // The running load ends without a word: the window closes.
    void stop();
    bool loading() const { return m_loader.running(); }

    // While a modal window of the main window's is open (the About box, a newer load's file
    // dialog), the grid shows nothing further of a running load, as it takes no input either.
    class Pause
    {
    public:
        explicit Pause(LoadController &loads);
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        LoadController &m_loads;
    };

    // The absolute path of the file chosen last, in the dialog or otherwise.
    const QString &lastChosenPath() const { return m_lastChosenPath; }
    const QString &lastMessage() const { return m_lastMessage; }
    const pricelist::PriceRecord &priceRecord() const { return m_record; }

    void setPacing(const LoadPacing &pacing) { m_pacing = pacing; }
    const LoadStatistics &statistics() const { return m_statistics; }

signals:
    // A load of the list at `path` begins.
    void loadStarted(const QString &path);
    // It has ended; `complete` if the list was read to its end.
    void loadFinished(bool complete);

protected:
    void customEvent(QEvent *event) override;

private slots:
    // The loader's word arrived: shows what it read, now or once the screen is due.
    void wakeUp();

private:
    using Clock = std::chrono::steady_clock;
    // The loader's word given on the window's own thread, as during a step: the next turn.
    static constexpr QEvent::Type NextTurnEvent = static_cast<QEvent::Type>(QEvent::User + 1);
    // How long a load may hold the window at its start for the first screenful of rows.
    static constexpr std::chrono::milliseconds FirstScreenWait{4};

    void load(const QString &path, const pricelist::ChosenFile &chosen);
    pricelist::ChosenFile choose(const QString &path);
    void stepLoad();
    // The screen may change again: long enough since the last update, for what that cost.
    bool screenDue() const;
    // The view has painted what the last update changed: its cost sets the pause to the next.
    void updateDone();
    // Shows what the loader has written so far: new rows, changed cells, the status text.
    void bringScreenUpToDate();
    void widenColumn(int column, int width);
    void closeClosingMessage();

    // The loader's view of the window.
    void loadBegins() override;
    void loadEnds() override;
    void clearCells() override;
    void setRowCount(int rowCount) override;
    int maxRowCount() const override;
    pricelist::PriceTable &workerTable() override;
    void measureRow(const pricelist::RowTexts &cells, pricelist::ColumnWidths &widest) const override;
    void rowsWritten(int first, int last) override;
    void columnNeeds(int column, int width) override { widenColumn(column, width); }
    void setStatusText(std::string_view text) override;
    void setProgress(long long lineIndex) override;
    void showMessage(std::string_view text) override;
    bool showClosingMessage(std::string_view text) override;
    void wake() override;
    bool linePerTurn() const override { return m_pacing.pumpInterval <= Clock::duration::zero(); }

    QWidget *m_window;
    QFileDialog *m_dialog;
    PriceGridView *m_grid;
    PriceGridModel *m_model;
    QStatusBar *m_statusBar;
    const TextWidths m_textWidths; // read by the loader's threads too: never changed
    // Kept here and told of every change, also of the user's dragging.
    std::array<int, pricelist::ColumnCount> m_columnWidths{};

    QString m_lastChosenPath;
    QString m_loadingPath;
    QString m_lastMessage;
    QPointer<QMessageBox> m_closingMessage;

    // The status text waits for the next screen update; progress is kept as the line's index
    // and only put into words then.
    enum class PendingStatus { None, Text, Progress };
    PendingStatus m_pendingStatus = PendingStatus::None;
    std::string m_pendingText;
    long long m_pendingLine = 0;

    LoadPacing m_pacing;
    LoadStatistics m_statistics;
    std::atomic<bool> m_wakePosted{false}; // a word from the loader's threads is on its way
    QTimer m_screenDue;   // a word that came before the screen was due to change again
    int m_pauses = 0;
    bool m_wokenDuringPause = false;
    Clock::time_point m_lastRepaint{};
    // Grows when bringing the screen up to date gets slow, so that it never takes more than a
    // fifth of the load's time, however many rows the grid has. An update's cost lasts until
    // the view has painted it.
    Clock::duration m_repaintDelay{};
    Clock::time_point m_updateStarted{};
    bool m_measuringUpdate = false;
    bool m_firstUpdateOfLoad = true;

    pricelist::PriceRecord m_record;
    // Last: a running load stops before what it writes into goes.
    pricelist::PriceListLoader m_loader{*this, m_record};
};
