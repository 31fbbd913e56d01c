/*
 * Feeds a price list load into the grid while the window goes on handling events. Rows go into the
 * model's table through writeRow and writeLongRow, or through a loader thread using workerTable,
 * while status text and progress are only stored. processEventsAfter counts work until a look at
 * the clock is worthwhile; processEvents then runs Qt's events once the pump interval has passed
 * and, when a repaint is due, first has bringScreenUpToDate publish rows and status. clearCells
 * must precede a load's rows, since it resets column widths, statistics and pacing.
 */
#include "load/GridLoaderHost.h"

#include "grid/PriceGridModel.h"
#include "grid/PriceGridView.h"

#include "pricelist/table/GridGeometry.h"
#include "common/PlainText.h"
#include "common/PriceListFileDialog.h"

#include "pricelist/read/Messages.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QStatusBar>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The length is passed along because a string_view need not end in a null byte.
QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

GridLoaderHost::GridLoaderHost(QWidget *window, QFileDialog *dialog, PriceGridView *grid, PriceGridModel *model,
                               QStatusBar *statusBar)
    : QObject(window), m_window(window), m_dialog(dialog), m_grid(grid), m_model(model), m_statusBar(statusBar),
      m_textWidths(grid->font())
{
    // The signal below reports only later changes, so the cache starts from the header's present
    // sizes.
    QHeaderView *header = m_grid->horizontalHeader();
    for (int column = 0; column < pricelist::ColumnCount; ++column)
        m_columnWidths[static_cast<std::size_t>(column)] = header->sectionSize(column);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int newSize) {
        // The header may report a section beyond the list's own columns, for which the array has
        // no place.
        if (column >= 0 && column < pricelist::ColumnCount)
            m_columnWidths[static_cast<std::size_t>(column)] = newSize;
    });
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            m_waitingSince = Clock::now();
            m_waiting = true;
        });
        // Only a wait that aboutToBlock opened is counted, so an awake without one adds nothing.
        // processEvents subtracts the sum from an update's cost.
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            if (m_waiting)
                m_waitedForInput += Clock::now() - m_waitingSince;
            m_waiting = false;
        });
    }
}

std::optional<pricelist::ChosenFile> GridLoaderHost::choosePriceList()
{
    if (!m_lastChosenPath.isEmpty())
        m_dialog->selectFile(m_lastChosenPath);
    // Cancelling and accepting without a file both give nullopt, and m_lastChosenPath then keeps
    // the earlier choice.
    if (m_dialog->exec() != QDialog::Accepted || m_dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return choose(m_dialog->selectedFiles().constFirst());
}

pricelist::ChosenFile GridLoaderHost::choose(const QString &path)
{
    // The dialog hands out absolute paths; a path from elsewhere is made one the same way.
    m_lastChosenPath = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    return chosenFile(m_lastChosenPath);
}

void GridLoaderHost::loadBegins()
{
    emit loadStarted();
}

void GridLoaderHost::loadEnds()
{
    emit loadFinished();
}

void GridLoaderHost::clearCells()
{
    m_model->clearCells();
    QHeaderView *header = m_grid->horizontalHeader();
    // Resizing also brings m_columnWidths back through sectionResized; otherwise widenColumn would
    // compare with the previous list's widths and leave columns too narrow.
    for (int column = 0; column < pricelist::ColumnCount; ++column)
        header->resizeSection(column, grid::StartColumnWidths[static_cast<std::size_t>(column)]);
    m_grid->selectFirstDataRow();
    m_statistics = {};
    // The first gap is measured from here, so the time before the load does not count in
    // longestGap.
    m_lastPumpEnd = Clock::now();
    m_repaintDelay = {};
    m_firstUpdateOfLoad = true;
    m_workSinceClockLook = 0;
}

void GridLoaderHost::writeRow(int row, const pricelist::RowTexts &texts)
{
    m_model->writeRow(row, texts);
    // Measured from the texts just written, which are the cells' bytes: reading them back out
    // of the table would only cost time.
    grid::fitColumnsToRow(m_columnWidths, [&](int column) { return texts[static_cast<std::size_t>(column)]; },
                          m_textWidths, [this](int column, int width) { widenColumn(column, width); });
}

bool GridLoaderHost::writeLongRow(int row, const pricelist::RowTexts &values, const pricelist::RowTexts &tails,
                                  const pricelist::PriceTable::BetweenSlices &betweenSlices)
{
    // When the model reports false the row is not measured, and the false goes on to the caller.
    if (!m_model->writeRow(row, values, tails, betweenSlices))
        return false;
    // Measuring a cell of many megabytes takes a while too: events get their turn between
    // the columns.
    return grid::fitColumnsToRow(
        m_columnWidths, [&](int column) { return m_model->table().cell(column, row); }, m_textWidths,
        [this](int column, int width) { widenColumn(column, width); }, [&] { return betweenSlices({}); });
}

void GridLoaderHost::widenColumn(int column, int width)
{
    if (column >= grid::FittedColumnCount)
        return;
    int &current = m_columnWidths[static_cast<std::size_t>(column)];
    if (width <= current)
        return;
    QHeaderView *header = m_grid->horizontalHeader();
    header->resizeSection(column, width);
    // The header may limit a section's size, so the width it really took is kept rather than the
    // one asked for.
    current = header->sectionSize(column);
}

pricelist::PriceTable &GridLoaderHost::workerTable()
{
    return m_model->tableForLoad();
}

void GridLoaderHost::measureRow(const pricelist::RowTexts &cells, pricelist::ColumnWidths &widest) const
{
    // Works only on the caller's `widest` and the unchanging text widths, never on the header,
    // because a loader's thread may call it. The widths reach the header later through
    // columnNeeds.
    grid::fitColumnsToRow(widest, [&](int column) { return cells[static_cast<std::size_t>(column)]; }, m_textWidths,
                          [&widest](int column, int width) { widest[static_cast<std::size_t>(column)] = width; });
}

void GridLoaderHost::rowsWritten(int first, int last)
{
    m_model->rowsWritten(first, last);
}

std::chrono::microseconds GridLoaderHost::untilEventsDue() const
{
    // With a pump interval of 4000 µs and the last pump 1500 µs ago this gives 2500 µs; after 6000
    // µs the negative rest becomes 0, meaning events are due now.
    const auto due = m_lastPumpEnd + m_pacing.pumpInterval - Clock::now();
    return std::max(std::chrono::duration_cast<std::chrono::microseconds>(due), std::chrono::microseconds(0));
}

void GridLoaderHost::setRowCount(int rowCount)
{
    m_model->setGridRowCount(rowCount);
}

int GridLoaderHost::maxRowCount() const
{
    // The grid lays its rows out in int pixels: past this many rows it would show none.
    return std::numeric_limits<int>::max() / PriceGridView::RowHeight;
}

void GridLoaderHost::setStatusText(std::string_view text)
{
    // Text and progress share one pending slot: whichever is set last before the screen update is
    // shown, the other is dropped.
    m_pendingText.assign(text);
    m_pendingStatus = PendingStatus::Text;
}

void GridLoaderHost::setProgress(long long lineIndex)
{
    m_pendingLine = lineIndex;
    m_pendingStatus = PendingStatus::Progress;
}

void GridLoaderHost::showMessage(std::string_view text)
{
    // Rows and status are shown first, so that what stands behind the message matches what has
    // been read.
    bringScreenUpToDate();
    m_lastMessage = fromUtf8(text);
    showPlainMessage(m_window, QMessageBox::NoIcon, m_lastMessage);
}

void GridLoaderHost::bringScreenUpToDate()
{
    m_model->publish();
    // Set once per load, as clearCells empties it. A single row is only the caption, so it takes a
    // second one to count as articles shown.
    if (m_statistics.firstRowsShown == Clock::time_point{} && m_model->rowCount() > 1)
        m_statistics.firstRowsShown = Clock::now();
    if (m_pendingStatus == PendingStatus::Progress)
        pricelist::messages::progressText(m_pendingLine, m_pendingText);
    if (m_pendingStatus != PendingStatus::None)
        m_statusBar->showMessage(fromUtf8(m_pendingText));
    // Without this a later update would show the old text again, over anything else the status bar
    // had been given since.
    m_pendingStatus = PendingStatus::None;
}

void GridLoaderHost::processEventsAfter(std::size_t lineBytes)
{
    // A pacing without a pause between pumps asks for events at every line.
    m_workSinceClockLook += lineBytes + LineWork;
    // Lines of 100 bytes count 164 each, so the 200th reaches 32768 and the clock is read.
    if (m_workSinceClockLook < ClockLookWork && m_pacing.pumpInterval > Clock::duration::zero())
        return;
    processEvents();
}

void GridLoaderHost::processEvents()
{
    m_workSinceClockLook = 0;
    const auto now = Clock::now();
    // The work counter is already back at zero, so a call that comes too early waits for another
    // full portion of work before the next look.
    if (now - m_lastPumpEnd < m_pacing.pumpInterval)
        return;
    m_statistics.longestGap = std::max<std::chrono::nanoseconds>(m_statistics.longestGap, now - m_lastPumpEnd);
    // The longer of the two waits decides: the fixed repaint interval, or the delay derived from
    // the last update's cost.
    const bool repaint = now - m_lastRepaint >= std::max<Clock::duration>(m_pacing.repaintInterval, m_repaintDelay);
    if (repaint) {
        bringScreenUpToDate();
        ++m_statistics.screenUpdates;
        m_lastRepaint = now;
    }
    ++m_statistics.pumps;
    // Remembered so that only waiting inside this one processEvents call is taken off the cost
    // below.
    const Clock::duration waitedBefore = m_waitedForInput;
    QApplication::processEvents();
    m_lastPumpEnd = Clock::now();
    // Only the update's own cost counts: a dialog held open in there says nothing about it.
    // Nor does the load's first one, which also repaints all of the window that the file
    // dialog covered: counted, it could hold the first rows back for a second.
    if (repaint) {
        const Clock::duration cost = std::max<Clock::duration>(m_lastPumpEnd - now - (m_waitedForInput - waitedBefore), {});
        // An update that cost 50 ms holds the next one back until 200 ms after this one began,
        // unless the repaint interval is longer still.
        m_repaintDelay = std::exchange(m_firstUpdateOfLoad, false) ? Clock::duration{} : 4 * cost;
    }
}
