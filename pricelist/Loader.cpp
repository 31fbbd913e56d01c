#include "pricelist/Loader.h"

#include "pricelist/LineFormat.h"
#include "pricelist/Messages.h"

#include <algorithm>
#include <limits>

namespace pricelist {

namespace {

using FieldViews = std::array<std::string_view, PriceRecord::FieldCount>;

FieldViews viewsOf(const PriceRecord &record)
{
    FieldViews views;
    for (std::size_t field = 0; field < PriceRecord::FieldCount; ++field)
        views[field] = record[field];
    return views;
}

// The six cell texts of a line's values; prices of data rows carry the euro suffix.
class RowBuilder
{
public:
    // A row as values and tails: a price in a data row ends in the euro sign. Nothing is
    // copied, which matters for a line of megabytes, whose price would otherwise be held twice.
    static void buildInPieces(const FieldViews &record, bool isCaptionRow, RowTexts &values, RowTexts &tails)
    {
        for (int column = 0; column < ColumnCount; ++column) {
            const auto at = static_cast<std::size_t>(column);
            values[at] = record[FieldOfColumn[at]];
            tails[at] = !isPriceColumn(column) || isCaptionRow || values[at].empty() ? std::string_view() : EuroSuffix;
        }
    }

    // The same row with the tails joined on, as a short row is written.
    RowTexts build(const FieldViews &record, bool isCaptionRow)
    {
        RowTexts texts, tails;
        buildInPieces(record, isCaptionRow, texts, tails);
        for (int column = FirstPriceColumn; column < ColumnCount; ++column) {
            const auto at = static_cast<std::size_t>(column);
            if (tails[at].empty())
                continue;
            std::string &price = m_prices[at - FirstPriceColumn];
            price.assign(texts[at]).append(tails[at]);
            texts[at] = price;
        }
        return texts;
    }

private:
    std::array<std::string, ColumnCount - FirstPriceColumn> m_prices;
};

} // namespace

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
        outcome = fill(host, record, opened.chosen, *opened.file);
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

} // namespace pricelist
