#include "app/Unit1.h"

#include "compare/ComparisonBar.h"
#include "compare/ComparisonController.h"
#include "common/ErrorDisplay.h"
#include "common/LocalFileAddress.h"
#include "export/ExportController.h"
#include "find/FindBar.h"
#include "find/FindController.h"
#include "grid/PriceCellPainter.h"
#include "grid/PriceGridModel.h"
#include "history/HistoryBar.h"
#include "history/PriceHistoryChart.h"
#include "history/PriceHistoryController.h"
#include "print/PrintController.h"
#include "sort/RowOrderController.h"
#include "copy/SelectionCommands.h"
#include "app/Unit2.h"

#include "pricelist/read/Messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

TForm1 *Form1 = nullptr;

namespace {

// The status bar is as high as a status line in the desktop's font needs, 19 pixels at least.
constexpr int StatusBarHeight = 19;

// The desktop's font for a kind of widget, marked as set so that it wins over the window's
// own font, which a child would otherwise inherit.
QFont desktopFont(const char *widgetClass)
{
    QFont font = QApplication::font(widgetClass);
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

} // namespace

// The pictures are compiled into the windows' library; Qt only finds them once registered.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
{
    initResources();
    setupUi(this);
    StringGrid1->setFont(gridFont(StringGrid1->font()));
    // No control speaks in the window's own font: the menu bar and the status bar take the
    // desktop's, the grid its own.
    MainMenu1->setFont(desktopFont("QMenuBar"));
    StatusBar1->setFont(desktopFont("QStatusBar"));
    StatusBar1->setFixedHeight(std::max(StatusBarHeight, StatusBar1->fontMetrics().height() + 4));

    m_model = new PriceGridModel(this);
    StringGrid1->setPriceModel(m_model);
    StringGrid1->setDrawCellHandler([this](int column, int row, const QRect &rect, TGridDrawState state, QPainter &painter) {
        StringGrid1DrawCell(StringGrid1, column, row, rect, state, painter);
    });
    StringGrid1->setFocus();
    FindBar1->hide();
    setAcceptDrops(true);

    // The client area below the menu bar is 411 x 343 pixels.
    resize(411, 343 + MainMenu1->sizeHint().height());
    setUpOpenDialog();
    m_loads = new LoadController(this, OpenDialog1, StringGrid1, m_model, StatusBar1);
    // The grid's model hears of a load first and tells everyone else, in its own order.
    connect(m_loads, &LoadController::loadStarted, m_model, &PriceGridModel::beginLoad);
    connect(m_loads, &LoadController::loadFinished, m_model, &PriceGridModel::endLoad);
    connect(m_model, &PriceGridModel::loadStarted, this, &TForm1::loadStarted);
    connect(m_model, &PriceGridModel::loadFinished, this, &TForm1::loadFinished);

    connect(LoadPreisliste, &QAction::triggered, this, [this] {
        runGuarded(this, [this] { LoadPreislisteExecute(LoadPreisliste); });
    });
    connect(Exit, &QAction::triggered, this, [this] { runGuarded(this, [this] { ExitExecute(Exit); }); });
    connect(Info, &QAction::triggered, this, [this] { runGuarded(this, [this] { InfoExecute(Info); }); });

    setUpCommands();

    m_printing = new PrintController(StringGrid1, this);
    for (QAction *action : {Print, PrintPreview}) {
        action->setEnabled(m_printing->isAvailable());
        connect(m_printing, &PrintController::availabilityChanged, action, &QAction::setEnabled);
    }
    connect(Print, &QAction::triggered, this, [this] { runGuarded(this, [this] { m_printing->print(); }); });
    connect(PrintPreview, &QAction::triggered, this, [this] { runGuarded(this, [this] { m_printing->preview(); }); });

    m_export = new ExportController(StringGrid1, this);
    ExportShown->setEnabled(m_export->isAvailable());
    connect(m_export, &ExportController::availabilityChanged, ExportShown, &QAction::setEnabled);
    connect(ExportShown, &QAction::triggered, this, [this] {
        runGuarded(this, [this] { m_export->exportShownRows(m_comparison->olderListPath()); });
    });
}

TForm1::~TForm1()
{
    // Work on other threads reads the grid's table, which goes before the commands do.
    stopWork();
    m_loads->stop();
}

void TForm1::setUpCommands()
{
    m_order = new RowOrderController(StringGrid1, this);
    m_find = new FindController(StringGrid1, FindBar1, this);
    m_selection = new SelectionCommands(StringGrid1, this);
    m_comparison = new ComparisonController(StringGrid1, ComparisonBar1, this);
    m_history = new PriceHistoryController(StringGrid1, HistoryBar1, HistoryDock1, HistoryChart1, this);
    // A new order of the rows moves the current row among the find's matches: the order tells
    // once it has put the current row where it belongs.
    connect(m_order, &RowOrderController::orderChanged, m_find, &FindController::orderChanged);

    connect(Find, &QAction::triggered, m_find, &FindController::openFindBar);
    connect(FindNext, &QAction::triggered, m_find, &FindController::findNext);
    connect(FindPrevious, &QAction::triggered, m_find, &FindController::findPrevious);
    connect(Copy, &QAction::triggered, this, [this] { runGuarded(this, [this] { m_selection->copySelection(); }); });
    connect(SelectAll, &QAction::triggered, m_selection, &SelectionCommands::selectAll);
    connect(CompareWithOlder, &QAction::triggered, this, [this] {
        runGuarded(this, [this] { m_comparison->compareWithOlderList(); });
    });
    connect(HistoryFromOlder, &QAction::triggered, this, [this] {
        runGuarded(this, [this] { m_history->chooseOlderLists(); });
    });

    connect(m_model, &PriceGridModel::commandsChanged, this, &TForm1::updateCompareCommand);
    updateCompareCommand();
}

void TForm1::updateCompareCommand()
{
    CompareWithOlder->setEnabled(m_model->mayCompare());
    // The history pairs the same articles as the comparison, once the list is read whole.
    HistoryFromOlder->setEnabled(m_model->mayCompare());
}

bool TForm1::working() const
{
    return m_order->working() || m_selection->working() || m_model->olderListReading() || m_history->reading();
}

void TForm1::stopWork()
{
    m_comparison->stopWork();
    m_history->stopWork();
    m_order->stopWork();
}

void TForm1::setUpOpenDialog()
{
    OpenDialog1 = new PriceListFileDialog(this);
}

void TForm1::ExitExecute(QObject *)
{
    close();
}

void TForm1::InfoExecute(QObject *)
{
    // A running load shows nothing further while the box is open.
    const LoadController::Pause pause(*m_loads);
    if (AboutBox)
        AboutBox->exec();
}

void TForm1::LoadPreislisteExecute(QObject *)
{
    m_loads->chooseAndLoad();
}

void TForm1::loadPriceListFile(const QString &path)
{
    m_loads->loadFile(path);
}

void TForm1::loadPriceListAddress(const QString &address)
{
    // No file of this machine: the load says that it cannot open it, and the message names
    // the address as given.
    m_loads->loadNothingNamed(address);
}

void TForm1::StringGrid1DrawCell(QObject *, int ACol, int ARow, const QRect &Rect, TGridDrawState State, QPainter &Canvas)
{
    StringGrid1->cellPainter().paint(ACol, ARow, Rect, State, Canvas);
}

const QString &TForm1::lastLoadMessage() const
{
    return m_loads->lastMessage();
}

void TForm1::setLoadPacing(const LoadPacing &pacing)
{
    m_loads->setPacing(pacing);
}

const LoadStatistics &TForm1::loadStatistics() const
{
    return m_loads->statistics();
}

bool TForm1::event(QEvent *event)
{
    // Only the loader writes the status bar. Menus and actions would otherwise show their
    // (empty) status tips there whenever the pointer passes over them, and the text would
    // be gone for good.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!m_export->mayClose()) {
        event->ignore();
        return;
    }
    // A running load ends at once, without a word.
    m_loads->stop();
    stopWork();
    QMainWindow::closeEvent(event);
}

namespace {

// The one local file a drag carries, or nothing: several files, a folder, text or a link
// are not a price list.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1)
        return {};
    const QString path = localFileOfAddress(urls.constFirst());
    if (path.isEmpty() || QFileInfo(path).isDir())
        return {};
    return path;
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedFile(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent *event)
{
    if (droppedFile(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The load runs once the drop is over: the file manager waits for the drop to end.
    QTimer::singleShot(0, this, [this, path] { runGuarded(this, [this, &path] { loadPriceListFile(path); }); });
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        if (const QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    QMainWindow::showEvent(event);
}
