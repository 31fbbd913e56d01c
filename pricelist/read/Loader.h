#pragma once

#include "pricelist/table/GridColumns.h"
#include "pricelist/read/LineReader.h"
#include "pricelist/read/LoadWorker.h"
#include "pricelist/read/PriceRecord.h"
#include "pricelist/table/PriceTable.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pricelist {

struct ChosenFile
{
    std::string path;        // bytes for open(2)
    std::string displayName; // UTF-8, as the user should read it in messages
};

// A grid whose rows a thread of the loader's own reads and writes (LoadWorker), while the
// window's thread handles events and shows the rows written so far. Only measureRow() runs on
// the worker; the rest is the window's thread's.
class WorkerFilledGrid
{
public:
    // The table the worker writes into. Until the load has ended the window reads only rows it
    // was told of with rowsWritten(), and writes nothing into it.
    virtual PriceTable &workerTable() = 0;
    // Widens `widest` to the widths the columns need to show these cells whole. Runs on the
    // worker for every row: it may read only what does not change during a load.
    virtual void measureRow(const RowTexts &cells, ColumnWidths &widest) const = 0;
    // Grid rows first to last have been written into the table since the last call.
    virtual void rowsWritten(int first, int last) = 0;
    // The rows written since the last call need `column` to be `width` pixels wide.
    virtual void columnNeeds(int column, int width) = 0;
    // How long the window's thread may wait for the worker before its events are due.
    virtual std::chrono::microseconds untilEventsDue() const = 0;
    // Events are to run between any two lines: the worker then reads a line a turn.
    virtual bool linePerTurn() const = 0;
    // A list of this many bytes or more is read in two halves side by side.
    virtual std::size_t splitFromBytes() const { return LoadWorker::SplitFromBytes; }

protected:
    ~WorkerFilledGrid() = default;
};

// What the loader needs of the window it fills: a file, a grid to write rows into, a word to
// the user now and then, and turns for the window's events. How the grid shows the rows (its
// columns' widths, say) is the window's own business. The window implements it with its
// widgets; tests and benchmarks implement it with plain containers.
class LoaderHost
{
public:
    virtual ~LoaderHost() = default;

    virtual std::optional<ChosenFile> choosePriceList() = 0;
    virtual std::unique_ptr<LineSource> openPriceList(const std::string &path) { return openPriceListFile(path); }

    // A load whose file opened begins to fill the grid; and it has ended, in whichever way.
    virtual void loadBegins() { }
    virtual void loadEnds() { }

    // The grid: emptied at a load's start, then written a row at a time. Whatever the window
    // shows of the rows besides their cells (how wide the columns are) is its own business.
    virtual void clearCells() = 0;
    virtual void writeRow(int row, const RowTexts &texts) = 0;
    // writeRow for a row of many megabytes, whose cells are each a value and a tail (as in
    // PriceTable::setRow): `betweenSlices` runs while it is copied (and may run with nothing
    // copied, to let events run), and when it returns false the copy stops; then returns
    // false.
    virtual bool writeLongRow(int row, const RowTexts &values, const RowTexts &tails,
                              const PriceTable::BetweenSlices &betweenSlices) = 0;
    virtual void setRowCount(int rowCount) = 0;
    // The most rows the grid can show, the caption row included; a longer list stops there.
    virtual int maxRowCount() const { return std::numeric_limits<int>::max(); }

    virtual void setStatusText(std::string_view text) = 0; // UTF-8
    // The progress text for the line with this index. A window that shows the status only now
    // and then may keep the index and build the text when it shows it.
    virtual void setProgress(long long lineIndex);
    virtual void showMessage(std::string_view text) = 0;   // UTF-8; returns when the user closed it
    // Lets the window handle what is pending; anything may run in there, even another load.
    virtual void processEvents() = 0;
    // The same between two lines, the last of `lineBytes` bytes. A window that paces its
    // event handling by the clock may leave the clock unread while little work was done.
    virtual void processEventsAfter(std::size_t lineBytes)
    {
        static_cast<void>(lineBytes);
        processEvents();
    }
    // True once the window has been closed: a running load then stops.
    virtual bool isClosed() const = 0;

    // A grid that a thread of the loader's own may fill, or nothing: then the load reads the
    // list on the window's thread, a line between two turns of its events.
    virtual WorkerFilledGrid *workerFilledGrid() { return nullptr; }

private:
    std::string m_progressText;
};

// A host whose grid is a table of its own, for a list read where nobody sees it (the older list
// of a comparison) and for the tests.
class TableLoaderHost : public LoaderHost
{
public:
    PriceTable table;

    void clearCells() override { table.clearCells(); }
    void writeRow(int row, const RowTexts &texts) override { table.setRow(row, texts); }
    bool writeLongRow(int row, const RowTexts &values, const RowTexts &tails,
                      const PriceTable::BetweenSlices &betweenSlices) override
    {
        return table.setRow(row, values, tails, betweenSlices);
    }
    void setRowCount(int rowCount) override { table.setRowCount(rowCount); }
};

enum class LoadResult {
    Cancelled,  // the user cancelled the file dialog
    CannotOpen, // the chosen path is no readable regular file
    Loaded,
    ReadError,
    TooManyRows, // stopped at the last row the grid can show
    Abandoned, // a newer load took over the grid, or the window was closed
    HandedOver, // chosen during a running load: loaded once that one has stopped (loadInTurn)
};

struct LoadOutcome
{
    LoadResult result = LoadResult::Cancelled;
    long long articles = 0;  // data rows filled
    long long linesRead = 0; // caption line included
};

// Reads a price list into the host's grid, one line at a time, letting events run between
// lines. One instance serves a window, so that a load started inside another one's event
// handling can tell the older load to stop.
class PriceListLoader
{
public:
    // Asks for a file and loads it at once, even inside another load's event handling.
    LoadOutcome load(LoaderHost &host, PriceRecord &record);

    // The commands' way: asks for a file, or takes `given` as if it had been chosen, and loads
    // it. Inside a running load's event handling it only opens the file and hands it over:
    // the running load stops silently, closes its file and unwinds, and then the outermost
    // call loads the newer file. So one load reads at a time and the stack does not grow,
    // however often a newer load is started. Returns what the last load it ran came to.
    LoadOutcome loadInTurn(LoaderHost &host, PriceRecord &record, std::optional<ChosenFile> given = std::nullopt);

private:
    struct OpenedFile
    {
        ChosenFile chosen;
        std::unique_ptr<LineSource> file;
    };

    // The chosen file, opened; nothing if the dialog was cancelled or the file cannot be
    // opened, which has then been said.
    std::optional<OpenedFile> open(LoaderHost &host, std::optional<ChosenFile> given, LoadOutcome &outcome);
    LoadOutcome run(LoaderHost &host, PriceRecord &record, OpenedFile opened);
    LoadOutcome fill(LoaderHost &host, PriceRecord &record, const ChosenFile &chosen, LineSource &file);
    LoadOutcome fillOnWorker(LoaderHost &host, WorkerFilledGrid &grid, PriceRecord &record, const ChosenFile &chosen,
                             LineSource &file);
    // Tells the host how far the worker has got since the last call: rows, widths, progress.
    struct Shown
    {
        long long linesRead = 0;
        int lastRow = -1;
        ColumnWidths widths{};
    };
    static void show(LoaderHost &host, WorkerFilledGrid &grid, const LoadWorker &worker, bool linePerTurn,
                     Shown &shown);
    static constexpr long long LinesAheadOfATurn = 1024;

    std::uint64_t m_loadsOpened = 0;
    bool m_loadingInTurn = false;
    std::optional<OpenedFile> m_waiting; // handed over by a newer load, read next
};

} // namespace pricelist
