#include "pricelist/read/Loader.h"

#include "pricelist/read/LineFormat.h"
#include "pricelist/read/Messages.h"
#include "pricelist/read/RowBuilder.h"

#include <algorithm>
#include <limits>

namespace pricelist {

void LoaderHost::setProgress(long long lineIndex)
{
    messages::progressText(lineIndex, m_progressText);
    setStatusText(m_progressText);
}

std::optional<PriceListLoader::OpenedFile> PriceListLoader::open(LoaderHost &host, std::optional<ChosenFile> given,
                                                                 LoadOutcome &outcome)
{
    std::optional<ChosenFile> chosen = given ? std::move(given) : host.choosePriceList();
    if (!chosen)
        return std::nullopt;

    std::unique_ptr<LineSource> file = host.openPriceList(chosen->path);
    if (!file) {
        outcome.result = LoadResult::CannotOpen;
        host.showMessage(messages::cannotOpenText(chosen->displayName));
        return std::nullopt;
    }
    return OpenedFile{std::move(*chosen), std::move(file)};
}

LoadOutcome PriceListLoader::load(LoaderHost &host, PriceRecord &record)
{
    LoadOutcome outcome;
    std::optional<OpenedFile> opened = open(host, std::nullopt, outcome);
    if (!opened)
        return outcome;
    return run(host, record, std::move(*opened));
}

LoadOutcome PriceListLoader::loadInTurn(LoaderHost &host, PriceRecord &record, std::optional<ChosenFile> given)
{
    LoadOutcome outcome;
    std::optional<OpenedFile> opened = open(host, std::move(given), outcome);
    if (!opened)
        return outcome;
    if (m_loadingInTurn) {
        // A file handed over before and not yet read is closed here: the newest choice wins.
        m_waiting = std::move(opened);
        outcome.result = LoadResult::HandedOver;
        return outcome;
    }

    struct InTurn
    {
        PriceListLoader &loader;
        explicit InTurn(PriceListLoader &l) : loader(l) { loader.m_loadingInTurn = true; }
        ~InTurn()
        {
            loader.m_loadingInTurn = false;
            loader.m_waiting.reset();
        }
    } inTurn(*this);
    for (;;) {
        outcome = run(host, record, std::move(*opened));
        // The load that stopped for a newer one has closed its file and left its loop.
        if (!m_waiting || host.isClosed())
            return outcome;
        opened = std::move(m_waiting);
        m_waiting.reset();
    }
}

LoadOutcome PriceListLoader::run(LoaderHost &host, PriceRecord &record, OpenedFile opened)
{
    LoadOutcome outcome;
    host.loadBegins();
    try {
        WorkerFilledGrid *grid = host.workerFilledGrid();
        outcome = grid ? fillOnWorker(host, *grid, record, opened.chosen, *opened.file)
                       : fill(host, record, opened.chosen, *opened.file);
    } catch (...) {
        record.releaseLargeBuffers();
        host.loadEnds();
        throw;
    }
    // The file closes after the user has closed the message, and with it the reader's buffer.
    opened.file.reset();
    record.releaseLargeBuffers();
    host.loadEnds();
    return outcome;
}

LoadOutcome PriceListLoader::fill(LoaderHost &host, PriceRecord &record, const ChosenFile &chosen, LineSource &file)
{
    LoadOutcome outcome;
    const std::uint64_t thisLoad = ++m_loadsOpened;
    host.clearCells();
    host.setRowCount(StartRowCount);

    // Whatever ran in an event pump may have started a newer load or closed the window; the
    // grid then belongs to someone else, so this load leaves without a further word.
    const auto stillOurs = [&] { return m_loadsOpened == thisLoad && !m_waiting && !host.isClosed(); };
    const auto letEventsRun = [&] {
        host.processEvents();
        return stillOurs();
    };
    file.whileReadingLongLine(letEventsRun);
    struct Unhook
    {
        LineSource &file;
        ~Unhook() { file.whileReadingLongLine({}); }
    } unhook{file};

    std::string_view line;
    LineValues lineValues;
    RowBuilder rowBuilder;
    int lastDataRow = CaptionRow;
    int rowCount = StartRowCount; // as the grid was told
    ReadStatus status = ReadStatus::Line;
    for (;;) {
        if (outcome.linesRead == 0)
            host.processEvents();
        else
            host.processEventsAfter(line.size());
        if (!stillOurs()) {
            outcome.result = LoadResult::Abandoned;
            return outcome;
        }

        status = file.readLineInPlace(line);
        if (status == ReadStatus::Stopped) {
            outcome.result = LoadResult::Abandoned;
            return outcome;
        }
        if (status != ReadStatus::Line)
            break;

        const bool longLine = line.size() >= LineSource::LongLineStep;
        FieldViews fields;
        if (!longLine) {
            // The values stay in the line, which stays in the reader until the row is written.
            lineValues.split(line);
            fields = lineValues.fields();
        } else {
            // A long value is stored a slice at a time, with the same turn for events as
            // anywhere in the load; the line's room goes back behind it.
            const auto betweenSlices = [&](std::size_t bytesDone) {
                file.releaseLineStart(bytesDone);
                return letEventsRun();
            };
            if (!prepareAndParseLine(line, record, betweenSlices)) {
                outcome.result = LoadResult::Abandoned;
                return outcome;
            }
            file.releaseLine();
            // Storing and measuring a line of many megabytes takes a while too: events get
            // their turn between those steps as well.
            if (!letEventsRun()) {
                outcome.result = LoadResult::Abandoned;
                return outcome;
            }
            fields = viewsOf(record);
        }
        if (namesArticle(fields[FieldOfColumn[NameColumn]])) {
            const bool isCaptionLine = outcome.linesRead == 0;
            if (!isCaptionLine && lastDataRow + 1 >= host.maxRowCount()) {
                outcome.result = LoadResult::TooManyRows;
                break;
            }
            const int row = isCaptionLine ? CaptionRow : ++lastDataRow;
            if (!longLine) {
                host.writeRow(row, rowBuilder.build(fields, isCaptionLine));
            } else {
                RowTexts values, tails;
                RowBuilder::buildInPieces(fields, isCaptionLine, values, tails);
                const bool written = host.writeLongRow(row, values, tails, [&](std::string_view copied) {
                    // What the table holds now is not needed twice: the values are let go of
                    // right after the row anyway.
                    releasePages(copied.data(), copied.size());
                    return letEventsRun();
                });
                // The table holds the values now: they are let go at once rather than kept
                // beside the table's copy while the columns are measured.
                record.dropLargeValues();
                if (!written) {
                    outcome.result = LoadResult::Abandoned;
                    return outcome;
                }
            }
            if (!isCaptionLine) {
                ++outcome.articles;
                if (rowCount < row + 1)
                    host.setRowCount(rowCount = row + 1);
            }
        }

        if (!longLine)
            file.releaseLine();
        host.setProgress(outcome.linesRead);
        ++outcome.linesRead;
    }

    if (outcome.result == LoadResult::TooManyRows) {
        host.setStatusText(messages::ReadErrorStatus);
        host.showMessage(messages::tooManyRowsText(chosen.displayName, outcome.articles));
    } else if (status == ReadStatus::Error) {
        outcome.result = LoadResult::ReadError;
        host.setStatusText(messages::ReadErrorStatus);
        host.showMessage(messages::readErrorText(chosen.displayName, outcome.articles));
    } else {
        outcome.result = LoadResult::Loaded;
        host.setStatusText(messages::LoadedStatus);
        host.showMessage(messages::loadedText(outcome.articles));
    }
    return outcome;
}

void PriceListLoader::show(LoaderHost &host, WorkerFilledGrid &grid, const LoadWorker &worker, bool linePerTurn,
                           Shown &shown)
{
    // Widths first: they are measured behind the rows, and must be whole at the end.
    for (int column = 0; column < ColumnCount; ++column) {
        const int needed = worker.widthNeeded(column);
        int &known = shown.widths[static_cast<std::size_t>(column)];
        if (needed > known)
            grid.columnNeeds(column, known = needed);
    }
    const LoadWorker::Progress progress = worker.progress();
    if (progress.linesRead <= shown.linesRead)
        return;
    // A line a turn, or all that was read.
    const long long linesRead = linePerTurn ? shown.linesRead + 1 : progress.linesRead;
    const int lastRow = linePerTurn ? worker.rowAfterLine(shown.linesRead) : progress.lastRow;
    if (lastRow > shown.lastRow) {
        grid.rowsWritten(shown.lastRow + 1, lastRow);
        // The grid keeps its start rows until the first article comes.
        if (lastRow > CaptionRow && lastRow + 1 > StartRowCount)
            host.setRowCount(lastRow + 1);
        shown.lastRow = lastRow;
    }
    host.setProgress(linesRead - 1);
    shown.linesRead = linesRead;
}

LoadOutcome PriceListLoader::fillOnWorker(LoaderHost &host, WorkerFilledGrid &grid, PriceRecord &record,
                                          const ChosenFile &chosen, LineSource &file)
{
    LoadOutcome outcome;
    const std::uint64_t thisLoad = ++m_loadsOpened;
    host.clearCells();
    host.setRowCount(StartRowCount);
    const auto stillOurs = [&] { return m_loadsOpened == thisLoad && !m_waiting && !host.isClosed(); };

    // Events get a turn before the first line, as they do on the window's thread: a command
    // given right after the dialog closed meets the load before it read anything.
    host.processEvents();
    if (!stillOurs()) {
        outcome.result = LoadResult::Abandoned;
        return outcome;
    }

    // With a line a turn the worker stays a little ahead, so that a step into the load finds
    // the file read hardly further than the window shows.
    const bool linePerTurn = grid.linePerTurn();
    LoadWorker worker(file, grid.workerTable(), record, host.maxRowCount(),
                      [&grid](const RowTexts &cells, ColumnWidths &widest) { grid.measureRow(cells, widest); },
                      linePerTurn ? LinesAheadOfATurn : LoadWorker::Unlimited, grid.splitFromBytes());
    Shown shown;
    const auto leave = [&](LoadResult result) {
        worker.stop();
        outcome.result = result;
        outcome.linesRead = shown.linesRead;
        outcome.articles = std::max(shown.lastRow, CaptionRow);
    };
    for (;;) {
        // The window sleeps until its events are due or the worker is done; with a line a turn,
        // once it has shown all that was read, until the worker is a stretch ahead again (not
        // woken for every line), but not so long that a person would notice.
        if (!linePerTurn)
            worker.waitFor(LoadWorker::Unlimited, grid.untilEventsDue());
        else if (worker.progress().linesRead <= shown.linesRead)
            worker.waitFor(shown.linesRead + LinesAheadOfATurn / 4, std::chrono::milliseconds(1));
        // As on the window's thread, events get a turn after the last line too.
        if (worker.finished() && worker.progress().linesRead == shown.linesRead) {
            show(host, grid, worker, linePerTurn, shown); // the widths of the last rows
            break;
        }
        show(host, grid, worker, linePerTurn, shown);
        worker.takeLines(shown.linesRead);
        host.processEvents();
        if (!stillOurs()) {
            leave(LoadResult::Abandoned);
            return outcome;
        }
    }
    leave(LoadResult::Loaded); // the worker has ended: this only joins it
    if (const std::exception_ptr failure = worker.failure())
        std::rethrow_exception(failure);

    switch (worker.end()) {
    case LoadWorker::End::TooManyRows:
        outcome.result = LoadResult::TooManyRows;
        host.setStatusText(messages::ReadErrorStatus);
        host.showMessage(messages::tooManyRowsText(chosen.displayName, outcome.articles));
        break;
    case LoadWorker::End::ReadError:
        outcome.result = LoadResult::ReadError;
        host.setStatusText(messages::ReadErrorStatus);
        host.showMessage(messages::readErrorText(chosen.displayName, outcome.articles));
        break;
    case LoadWorker::End::Stopped:
        // Only this loader stops a worker, and it has left above when it did.
        outcome.result = LoadResult::Abandoned;
        break;
    default:
        outcome.result = LoadResult::Loaded;
        host.setStatusText(messages::LoadedStatus);
        host.showMessage(messages::loadedText(outcome.articles));
        break;
    }
    return outcome;
}

} // namespace pricelist
