#include "load/LoadController.h"

#include "grid/PriceGridModel.h"
#include "grid/PriceGridView.h"

#include "pricelist/table/GridGeometry.h"
#include "common/ErrorDisplay.h"
#include "common/PlainText.h"
#include "common/PriceListFileDialog.h"

#include "pricelist/read/Messages.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QStatusBar>
#include <QThread>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

LoadController::LoadController(QWidget *window, QFileDialog *dialog, PriceGridView *grid, PriceGridModel *model,
                               QStatusBar *statusBar)
    : QObject(window), m_window(window), m_dialog(dialog), m_grid(grid), m_model(model), m_statusBar(statusBar),
      m_textWidths(grid->font())
{
    QHeaderView *header = m_grid->horizontalHeader();
    for (int column = 0; column < pricelist::ColumnCount; ++column)
        m_columnWidths[static_cast<std::size_t>(column)] = header->sectionSize(column);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int newSize) {
        if (column >= 0 && column < pricelist::ColumnCount)
            m_columnWidths[static_cast<std::size_t>(column)] = newSize;
    });
    // Rows read but not yet shown are wanted now (a step to a match, a copy).
    connect(m_model, &PriceGridModel::catchUpRequested, this, [this] {
        if (m_loader.running())
            bringScreenUpToDate();
    });
    m_screenDue.setSingleShot(true);
    connect(&m_screenDue, &QTimer::timeout, this, &LoadController::wakeUp);
    // Otherwise the view has painted what an update changed once the window waits for events.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &LoadController::updateDone);
}

LoadController::~LoadController()
{
    // The loader stops its threads as it goes, without a word to this half-gone window.
    m_closingMessage.clear();
}

void LoadController::chooseAndLoad()
{
    std::optional<pricelist::ChosenFile> chosen;
    {
        const Pause pause(*this);
        if (!m_lastChosenPath.isEmpty())
            m_dialog->selectFile(m_lastChosenPath);
        if (m_dialog->exec() == QDialog::Accepted && !m_dialog->selectedFiles().isEmpty())
            chosen = choose(m_dialog->selectedFiles().constFirst());
    }
    if (chosen)
        load(m_lastChosenPath, *chosen);
}

void LoadController::loadFile(const QString &path)
{
    const pricelist::ChosenFile chosen = choose(path);
    load(m_lastChosenPath, chosen);
}

void LoadController::loadNothingNamed(const QString &displayName)
{
    // An empty path, which no file has.
    load(QString(), pricelist::ChosenFile{std::string(), displayName.toStdString()});
}

pricelist::ChosenFile LoadController::choose(const QString &path)
{
    // The dialog hands out absolute paths; a path from elsewhere is made one the same way.
    m_lastChosenPath = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    return chosenFile(m_lastChosenPath);
}

void LoadController::load(const QString &path, const pricelist::ChosenFile &chosen)
{
    m_loadingPath = path;
    if (!m_loader.load(chosen) || linePerTurn())
        return;
    // The window repaints all that the file dialog covered next: with the first rows in it,
    // if they come within a few milliseconds, rather than once more a frame later.
    m_loader.waitForFirstScreen(FirstScreenWait);
    runGuarded(m_window, [this] { stepLoad(); });
}

void LoadController::stop()
{
    m_loader.stop();
}

LoadController::Pause::Pause(LoadController &loads) : m_loads(loads)
{
    ++m_loads.m_pauses;
}

LoadController::Pause::~Pause()
{
    if (--m_loads.m_pauses == 0 && std::exchange(m_loads.m_wokenDuringPause, false))
        m_loads.wake();
}

void LoadController::wake()
{
    // The next turn waits behind the events already there; one word at a time is enough.
    if (m_wakePosted.exchange(true))
        return;
    if (QThread::currentThread() == thread())
        QCoreApplication::postEvent(this, new QEvent(NextTurnEvent));
    else // by name: the call carries nothing that a loader's thread made for the window's
        QMetaObject::invokeMethod(this, "wakeUp", Qt::QueuedConnection);
}

void LoadController::customEvent(QEvent *event)
{
    if (event->type() == NextTurnEvent)
        wakeUp();
    else
        QObject::customEvent(event);
}

void LoadController::updateDone()
{
    if (!m_measuringUpdate)
        return;
    m_measuringUpdate = false;
    // The load's first update also repaints all of the window that the file dialog covered:
    // counted, it could hold the next rows back for a second.
    const Clock::duration cost = Clock::now() - m_updateStarted;
    m_repaintDelay = std::exchange(m_firstUpdateOfLoad, false) ? Clock::duration{} : 4 * cost;
}

bool LoadController::screenDue() const
{
    return Clock::now() - m_lastRepaint >= std::max<Clock::duration>(m_pacing.repaintInterval, m_repaintDelay);
}

void LoadController::wakeUp()
{
    m_wakePosted.store(false);
    // The view has painted what the last update changed by the time the next turn comes.
    updateDone();
    if (!m_loader.running())
        return;
    if (m_pauses > 0) {
        m_wokenDuringPause = true;
        return;
    }
    ++m_statistics.pumps;
    // The end is shown at once: only the rows wait for the screen's pace. A line a turn takes
    // its lines at every turn, and only their showing waits.
    if (!linePerTurn() && !m_loader.readingDone() && !screenDue()) {
        if (!m_screenDue.isActive()) {
            const Clock::duration due = std::max<Clock::duration>(m_pacing.repaintInterval, m_repaintDelay);
            m_screenDue.start(std::chrono::ceil<std::chrono::milliseconds>(due - (Clock::now() - m_lastRepaint)));
        }
        return;
    }
    m_screenDue.stop();
    runGuarded(m_window, [this] { stepLoad(); });
}

void LoadController::stepLoad()
{
    const Clock::time_point started = Clock::now();
    try {
        m_loader.step();
    } catch (...) {
        // What was read before the failure stays and shows, under the error display.
        setStatusText(pricelist::messages::ReadErrorStatus);
        bringScreenUpToDate();
        throw;
    }
    // The closing message's own making is the end's, not a pause in the load.
    if (!m_loader.running() || m_closingMessage)
        return;
    if (!linePerTurn() || screenDue()) {
        bringScreenUpToDate();
        m_lastRepaint = m_updateStarted = started;
        m_measuringUpdate = true;
        ++m_statistics.screenUpdates;
        // A line a turn leaves the window no moment without events: it paints what changed
        // now rather than between two lines, and the update is measured, painting included.
        if (linePerTurn()) {
            QCoreApplication::sendPostedEvents(m_window, QEvent::UpdateRequest);
            updateDone();
        }
    }
    m_statistics.longestGap = std::max<std::chrono::nanoseconds>(m_statistics.longestGap, Clock::now() - started);
}

void LoadController::loadBegins()
{
    emit loadStarted(m_loadingPath);
}

void LoadController::loadEnds()
{
    closeClosingMessage();
    m_screenDue.stop();
    emit loadFinished(m_loader.outcome().result == pricelist::LoadResult::Loaded);
}

void LoadController::clearCells()
{
    m_model->clearCells();
    QHeaderView *header = m_grid->horizontalHeader();
    for (int column = 0; column < pricelist::ColumnCount; ++column)
        header->resizeSection(column, grid::StartColumnWidths[static_cast<std::size_t>(column)]);
    m_grid->selectFirstDataRow();
    m_statistics = {};
    m_lastRepaint = {};
    m_repaintDelay = {};
    m_measuringUpdate = false;
    m_firstUpdateOfLoad = true;
}

void LoadController::widenColumn(int column, int width)
{
    if (column >= grid::FittedColumnCount)
        return;
    int &current = m_columnWidths[static_cast<std::size_t>(column)];
    if (width <= current)
        return;
    QHeaderView *header = m_grid->horizontalHeader();
    header->resizeSection(column, width);
    current = header->sectionSize(column);
}

pricelist::PriceTable &LoadController::workerTable()
{
    return m_model->tableForLoad();
}

void LoadController::measureRow(const pricelist::RowTexts &cells, pricelist::ColumnWidths &widest) const
{
    grid::fitColumnsToRow(widest, [&](int column) { return cells[static_cast<std::size_t>(column)]; }, m_textWidths,
                          [&widest](int column, int width) { widest[static_cast<std::size_t>(column)] = width; });
}

void LoadController::rowsWritten(int first, int last)
{
    m_model->rowsWritten(first, last);
}

void LoadController::setRowCount(int rowCount)
{
    m_model->setGridRowCount(rowCount);
}

int LoadController::maxRowCount() const
{
    // The grid lays its rows out in int pixels: past this many rows it would show none.
    return std::numeric_limits<int>::max() / PriceGridView::RowHeight;
}

void LoadController::setStatusText(std::string_view text)
{
    m_pendingText.assign(text);
    m_pendingStatus = PendingStatus::Text;
}

void LoadController::setProgress(long long lineIndex)
{
    m_pendingLine = lineIndex;
    m_pendingStatus = PendingStatus::Progress;
}

void LoadController::showMessage(std::string_view text)
{
    bringScreenUpToDate();
    m_lastMessage = fromUtf8(text);
    showPlainMessage(m_window, QMessageBox::NoIcon, m_lastMessage);
}

bool LoadController::showClosingMessage(std::string_view text)
{
    bringScreenUpToDate();
    m_lastMessage = fromUtf8(text);
    // Modal as any message, but shown without a loop of its own: the load ends when it closes.
    m_closingMessage = openPlainMessage(m_window, QMessageBox::NoIcon, m_lastMessage);
    connect(m_closingMessage, &QDialog::finished, this, [this] {
        m_closingMessage.clear();
        m_loader.messageClosed();
    });
    return false;
}

void LoadController::closeClosingMessage()
{
    // A newer load, or the window closing, ends the load before the user closed its message.
    if (QMessageBox *message = m_closingMessage) {
        m_closingMessage.clear();
        message->disconnect(this);
        message->close();
    }
}

void LoadController::bringScreenUpToDate()
{
    m_model->publish();
    if (m_statistics.firstRowsShown == Clock::time_point{} && m_model->rowCount() > 1)
        m_statistics.firstRowsShown = Clock::now();
    if (m_pendingStatus == PendingStatus::Progress)
        pricelist::messages::progressText(m_pendingLine, m_pendingText);
    if (m_pendingStatus != PendingStatus::None)
        m_statusBar->showMessage(fromUtf8(m_pendingText));
    m_pendingStatus = PendingStatus::None;
}
