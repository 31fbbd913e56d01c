#pragma once

#include "PriceGridView.h"
#include "PriceListFileDialog.h"
#include "TextWidths.h"
#include "ui_Unit1.h"

#include "pricelist/Loader.h"
#include "pricelist/PriceRecord.h"

#include <QMainWindow>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class GridCommands;
class PriceGridModel;

// How a load shares the one thread with the window: events run between lines, but no more
// often than there could be something to do, and the screen is brought up to date no more
// often than a person can see it.
struct LoadPacing
{
    std::chrono::microseconds pumpInterval{4000};
    std::chrono::microseconds repaintInterval{20000};
};

// Figures of the latest load, for the load benchmark.
struct LoadStatistics
{
    long long pumps = 0;       // times events were handled
    long long screenUpdates = 0; // times grid and status bar were brought up to date
    std::chrono::nanoseconds longestGap{0}; // longest time the window handled no events
};

// The viewer's main window: the price grid, its menu and status bar, and the loader's host.
class TForm1 : public QMainWindow, public Ui::TForm1
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    PriceListFileDialog *OpenDialog1 = nullptr;

    void ExitExecute(QObject *Sender);
    void LoadPreislisteExecute(QObject *Sender);
    void StringGrid1DrawCell(QObject *Sender, int ACol, int ARow, const QRect &Rect, TGridDrawState State,
                             QPainter &Canvas);
    void InfoExecute(QObject *Sender);

    void ParsePriceLine(std::string_view preparedLine);
    void FitColumnToCell(int ACol, int ARow);

    const pricelist::PriceRecord &priceRecord() const { return m_record; }
    PriceGridModel *gridModel() const { return m_model; }
    const QString &lastLoadMessage() const { return m_lastMessage; }

    GridCommands *gridCommands() const { return m_commands; }

    void setLoadPacing(const LoadPacing &pacing) { m_pacing = pacing; }
    const LoadStatistics &loadStatistics() const { return m_statistics; }

    // Loads a list as if it had been chosen in the file dialog: a file dropped on the window.
    void loadPriceListFile(const QString &path);

signals:
    // The grid was emptied for a new list, and the list has been read (or given up).
    void loadStarted();
    void loadFinished();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class GridHost;
    friend class GridHost;

    void setUpOpenDialog();
    void bringScreenUpToDate();
    void pumpEvents();
    void showLoaderMessage(const QString &text);
    void runLoad();
    void paintMarks(std::string_view text, std::size_t first, std::size_t last, std::int64_t firstX,
                    const QRect &rect, bool selected, QPainter &canvas);

    PriceGridModel *m_model = nullptr;
    GridCommands *m_commands = nullptr;
    std::unique_ptr<GridHost> m_host;
    pricelist::PriceListLoader m_loader;
    TextWidths m_textWidths;
    std::string m_pendingStatus;
    bool m_statusPending = false;
    QString m_lastChosenPath;
    QString m_droppedPath; // answers the next load's choice instead of the file dialog
    std::uint64_t m_loadsStarted = 0;
    QString m_lastMessage;
    bool m_closed = false;
    bool m_placed = false;

    LoadPacing m_pacing;
    LoadStatistics m_statistics;
    std::chrono::steady_clock::time_point m_lastPumpEnd{};
    std::chrono::steady_clock::time_point m_lastRepaint{};
    // Grows when bringing the screen up to date gets slow, so that it never takes more than
    // a fifth of the load's time, however many rows the grid has.
    std::chrono::steady_clock::duration m_repaintDelay{};

    pricelist::PriceRecord m_record;
};

// The program-wide reference to the main window, set by the entry routine.
extern TForm1 *Form1;
