#pragma once

#include "GridLoaderHost.h"
#include "PriceGridView.h"
#include "PriceListFileDialog.h"
#include "TextWidths.h"
#include "ui_Unit1.h"

#include "pricelist/Loader.h"
#include "pricelist/PriceRecord.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class GridCommands;
class PriceGridModel;
class PrintController;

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
    // messages, and during a load the newer one takes over once the older has stopped.
    void loadPriceListFile(const QString &path);

    const pricelist::PriceRecord &priceRecord() const { return m_record; }
    PriceGridModel *gridModel() const { return m_model; }
    GridCommands *gridCommands() const { return m_commands; }
    PrintController *printController() const { return m_printing; }
    const QString &lastLoadMessage() const;

    void setLoadPacing(const LoadPacing &pacing);
    const LoadStatistics &loadStatistics() const;

signals:
    // A load whose file could be opened begins to fill the grid.
    void loadStarted();
    // A load has ended, in whichever way: read, failed, taken over by a newer one, or
    // stopped by closing the window. Each loadStarted() is followed by one loadFinished().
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
    void runLoad(std::optional<pricelist::ChosenFile> given);
    void paintMarks(std::string_view text, std::size_t first, std::size_t last, std::int64_t firstX,
                    const QRect &rect, bool selected, QPainter &canvas);

    PriceGridModel *m_model = nullptr;
    GridCommands *m_commands = nullptr;
    GridLoaderHost *m_host = nullptr;
    PrintController *m_printing = nullptr;
    pricelist::PriceListLoader m_loader;
    TextWidths m_textWidths;
    bool m_placed = false;

    pricelist::PriceRecord m_record;
};

// The program-wide reference to the main window, set by the entry routine.
extern TForm1 *Form1;
