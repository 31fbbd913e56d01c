#include "pricelist/read/Loader.h"

#include "pricelist/read/Messages.h"

#include <algorithm>

namespace pricelist {

void LoaderHost::setProgress(long long lineIndex)
{
    messages::progressText(lineIndex, m_progressText);
    setStatusText(m_progressText);
}

struct PriceListLoader::RunningLoad
{
    ChosenFile chosen;
    std::unique_ptr<LineSource> file;
    Shown shown;
    bool closing = false; // the closing message is shown
    // Last: stopped before the file goes.
    std::unique_ptr<LoadWorker> worker;
};

PriceListLoader::PriceListLoader(LoaderHost &host, PriceRecord &record) : m_host(host), m_record(record) { }

PriceListLoader::~PriceListLoader()
{
    if (m_load)
        m_load->worker->stop();
}

bool PriceListLoader::load(const ChosenFile &chosen)
{
    std::unique_ptr<LineSource> file = m_host.openPriceList(chosen.path);
    if (!file) {
        m_host.showMessage(messages::cannotOpenText(chosen.displayName));
        return false;
    }
    // The older load has closed its file before this one reads: at most the two are open.
    stop();
    auto load = std::make_unique<RunningLoad>();
    load->chosen = chosen;
    load->file = std::move(file);
    m_host.loadBegins();
    m_host.clearCells();
    m_host.setRowCount(StartRowCount);

    // With a line a turn the worker stays a little ahead, so that a step into the load finds
    // the file read hardly further than the window shows.
    const bool linePerTurn = m_host.linePerTurn();
    LoaderHost &host = m_host;
    load->worker = std::make_unique<LoadWorker>(
        *load->file, m_host.workerTable(), m_record, m_host.maxRowCount(),
        [&host](const RowTexts &cells, ColumnWidths &widest) { host.measureRow(cells, widest); },
        [&host] { host.wake(); }, linePerTurn ? LinesAheadOfATurn : LoadWorker::Unlimited, m_host.splitFromBytes());
    m_load = std::move(load);
    // The window's events get a turn before the first line shows, as before every line: a
    // command given right after the dialog closed meets the load before it showed anything.
    wakeForMore(*m_load);
    return true;
}

void PriceListLoader::show(RunningLoad &load)
{
    const LoadWorker &worker = *load.worker;
    Shown &shown = load.shown;
    // Widths first: they are measured behind the rows, and must be whole at the end.
    for (int column = 0; column < ColumnCount; ++column) {
        const int needed = worker.widthNeeded(column);
        int &known = shown.widths[static_cast<std::size_t>(column)];
        if (needed > known)
            m_host.columnNeeds(column, known = needed);
    }
    const LoadWorker::Progress progress = worker.progress();
    if (progress.linesRead <= shown.linesRead)
        return;
    // A line a turn, or all that was read.
    const bool linePerTurn = m_host.linePerTurn();
    const long long linesRead = linePerTurn ? shown.linesRead + 1 : progress.linesRead;
    const int lastRow = linePerTurn ? worker.rowAfterLine(shown.linesRead) : progress.lastRow;
    if (lastRow > shown.lastRow) {
        m_host.rowsWritten(shown.lastRow + 1, lastRow);
        // The grid keeps its start rows until the first article comes.
        if (lastRow > CaptionRow && lastRow + 1 > StartRowCount)
            m_host.setRowCount(lastRow + 1);
        shown.lastRow = lastRow;
    }
    m_host.setProgress(linesRead - 1);
    shown.linesRead = linesRead;
}

void PriceListLoader::step()
{
    if (!m_load || m_load->closing)
        return;
    RunningLoad &load = *m_load;
    LoadWorker &worker = *load.worker;
    // As after every line, the window got a turn after the last line too before the end shows.
    if (worker.finished() && worker.progress().linesRead == load.shown.linesRead) {
        show(load); // the widths of the last rows
        finish(load);
        return;
    }
    show(load);
    worker.takeLines(load.shown.linesRead);
    wakeForMore(load);
}

void PriceListLoader::wakeForMore(RunningLoad &load)
{
    const bool rowByRow = m_host.linePerTurn() || m_host.showsRowsAsRead();
    load.worker->wakeWhenRead(rowByRow ? load.shown.linesRead + 1 : LoadWorker::AtTheEnd);
}

void PriceListLoader::finish(RunningLoad &load)
{
    LoadWorker &worker = *load.worker;
    worker.stop(); // it has ended: this only joins it
    m_outcome.linesRead = load.shown.linesRead;
    m_outcome.articles = std::max(load.shown.lastRow, CaptionRow);
    if (const std::exception_ptr failure = worker.failure()) {
        m_outcome.result = LoadResult::ReadError;
        end();
        std::rethrow_exception(failure);
    }

    std::string message;
    switch (worker.end()) {
    case LoadWorker::End::TooManyRows:
        m_outcome.result = LoadResult::TooManyRows;
        m_host.setStatusText(messages::ReadErrorStatus);
        message = messages::tooManyRowsText(load.chosen.displayName, m_outcome.articles);
        break;
    case LoadWorker::End::ReadError:
        m_outcome.result = LoadResult::ReadError;
        m_host.setStatusText(messages::ReadErrorStatus);
        message = messages::readErrorText(load.chosen.displayName, m_outcome.articles);
        break;
    default:
        m_outcome.result = LoadResult::Loaded;
        m_host.setStatusText(messages::LoadedStatus);
        message = messages::loadedText(m_outcome.articles);
        break;
    }
    load.closing = true;
    // The file closes after the user has closed the message, and with it the reader's buffer.
    if (m_host.showClosingMessage(message))
        messageClosed();
}

void PriceListLoader::waitForFirstScreen(std::chrono::microseconds timeout)
{
    if (m_load && !m_load->closing)
        m_load->worker->waitUntilRead(FirstScreenLines, timeout);
}

bool PriceListLoader::readingDone() const
{
    return m_load && (m_load->closing || m_load->worker->finished());
}

void PriceListLoader::messageClosed()
{
    if (m_load && m_load->closing)
        end();
}

void PriceListLoader::stop()
{
    if (!m_load)
        return;
    if (!m_load->closing) {
        m_load->worker->stop();
        m_outcome.result = LoadResult::Stopped;
        m_outcome.linesRead = m_load->shown.linesRead;
        m_outcome.articles = std::max(m_load->shown.lastRow, CaptionRow);
    }
    end();
}

void PriceListLoader::end()
{
    m_load.reset();
    m_record.releaseLargeBuffers();
    m_host.loadEnds();
}

LoadOutcome WaitingLoaderHost::loadToEnd(PriceListLoader &loader, const ChosenFile &chosen)
{
    if (!loader.load(chosen))
        return LoadOutcome{LoadResult::CannotOpen};
    while (loader.running()) {
        {
            std::unique_lock lock(m_mutex);
            if (stepEvery > std::chrono::milliseconds(0))
                m_woken.wait_for(lock, stepEvery, [this] { return m_wake; });
            else
                m_woken.wait(lock, [this] { return m_wake; });
            m_wake = false;
        }
        turn();
        if (isClosed())
            loader.stop();
        else
            loader.step();
    }
    return loader.outcome();
}

void WaitingLoaderHost::wake()
{
    {
        const std::lock_guard lock(m_mutex);
        m_wake = true;
    }
    m_woken.notify_one();
}

} // namespace pricelist
