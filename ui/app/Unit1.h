#pragma once

#include "load/LoadController.h"
#include "grid/PriceGridView.h"
#include "common/PriceListFileDialog.h"
#include "grid/TextWidths.h"
#include "ui_Unit1.h"

#include "pricelist/read/PriceRecord.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ComparisonController;
class ExportController;
class FindController;
class PriceGridModel;
class PriceHistoryController;
class PrintController;
class RowOrderController;
class SelectionCommands;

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

    // Loads the file as if it had been chosen in the file dialog: the same checks and
    // messages, and during a load the newer one takes over at once. Returns as the load begins.
    void loadPriceListFile(const QString &path);
    // An address named on the command line that is no file of this machine: the cannot-open
    // message, with the address as given.
    void loadPriceListAddress(const QString &address);

    const pricelist::PriceRecord &priceRecord() const { return m_loads->priceRecord(); }
    PriceGridModel *gridModel() const { return m_model; }
    RowOrderController *rowOrder() const { return m_order; }
    FindController *findController() const { return m_find; }
    SelectionCommands *selectionCommands() const { return m_selection; }
    ComparisonController *comparisonController() const { return m_comparison; }
    PriceHistoryController *historyController() const { return m_history; }
    // A sort, a copy, a comparison or a price history is still at work on another thread.
    bool working() const;
    PrintController *printController() const { return m_printing; }
    ExportController *exportController() const { return m_export; }
    const QString &lastLoadMessage() const;

    void setLoadPacing(const LoadPacing &pacing);
    const LoadStatistics &loadStatistics() const;

signals:
    // A load whose file could be opened begins to fill the grid.
    void loadStarted();
    // A load has ended, in whichever way: read (once its closing message was closed), failed,
    // taken over by a newer one, or stopped by closing the window. Each loadStarted() is
    // followed by one loadFinished().
    void loadFinished();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setUpOpenDialog();
    void setUpCommands();
    void updateCompareCommand();
    void stopWork();

    PriceGridModel *m_model = nullptr;
    RowOrderController *m_order = nullptr;
    FindController *m_find = nullptr;
    SelectionCommands *m_selection = nullptr;
    ComparisonController *m_comparison = nullptr;
    PriceHistoryController *m_history = nullptr;
    LoadController *m_loads = nullptr;
    PrintController *m_printing = nullptr;
    ExportController *m_export = nullptr;
    bool m_placed = false;
};

// The program-wide reference to the main window, set by the entry routine.
extern TForm1 *Form1;
