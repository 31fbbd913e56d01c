#pragma once

#include "pricelist/table/GridColumns.h"
#include "pricelist/read/LineReader.h"
#include "pricelist/read/LoadWorker.h"
#include "pricelist/read/PriceRecord.h"
#include "pricelist/table/PriceTable.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pricelist {

struct ChosenFile
{
    std::string path;        // bytes for open(2)
    std::string displayName; // UTF-8, as the user should read it in messages
};

// What the loader needs of the window it fills: a file, a grid whose table the loader's own
// threads write the rows into, a word to the user now and then, and a way to be woken. How the
// grid shows the rows (its columns' widths, say) is the window's own business. The window
// implements it with its widgets; the comparison, the tests and the benchmarks with plain
// containers.
class LoaderHost
{
public:
    virtual ~LoaderHost() = default;

    virtual std::unique_ptr<LineSource> openPriceList(const std::string &path) { return openPriceListFile(path); }

    // A load whose file opened begins to fill the grid; and it has ended, in whichever way.
    virtual void loadBegins() { }
    virtual void loadEnds() { }

    // The grid: emptied at a load's start, then grown as rows are read.
    virtual void clearCells() = 0;
    virtual void setRowCount(int rowCount) = 0;
    // The most rows the grid can show, the caption row included; a longer list stops there.
    virtual int maxRowCount() const { return std::numeric_limits<int>::max(); }

    // The table the loader's threads write into. Until the load has ended the window reads
    // only rows it was told of with rowsWritten(), and writes nothing into it.
    virtual PriceTable &workerTable() = 0;
    // Widens `widest` to the widths the columns need to show these cells whole. Runs on the
    // loader's threads for every row: it may read only what does not change during a load.
    virtual void measureRow(const RowTexts &cells, ColumnWidths &widest) const = 0;
    // Grid rows first to last have been written into the table since the last call.
    virtual void rowsWritten(int first, int last) = 0;
    // The rows written since the last call need `column` to be `width` pixels wide.
    virtual void columnNeeds(int column, int width) = 0;

    virtual void setStatusText(std::string_view text) = 0; // UTF-8
    // The progress text for the line with this index. A window that shows the status only now
    // and then may keep the index and build the text when it shows it.
    virtual void setProgress(long long lineIndex);
    // A message the user closes before the program goes on (UTF-8).
    virtual void showMessage(std::string_view text) = 0;
    // The message that ends a load. True if the user has closed it on return; a window that
    // shows it without waiting tells the loader with messageClosed() instead.
    virtual bool showClosingMessage(std::string_view text)
    {
        showMessage(text);
        return true;
    }

    // Asks the window's thread to call PriceListLoader::step() soon. Called on any of the
    // loader's threads, and on the window's own: it may only pass the word on.
    virtual void wake() = 0;
    // The window takes a line a step (and the reading stays a little ahead of it), so that
    // its events run between any two lines; otherwise it takes all that was read.
    virtual bool linePerTurn() const { return false; }
    // The window shows the rows as they are read; otherwise it is woken only at the end.
    virtual bool showsRowsAsRead() const { return true; }
    // A list of this many bytes or more is read in two halves side by side.
    virtual std::size_t splitFromBytes() const { return LoadWorker::SplitFromBytes; }

private:
    std::string m_progressText;
};

enum class LoadResult {
    Cancelled,  // the user cancelled the file dialog
    CannotOpen, // the chosen path is no readable regular file
    Loaded,
    ReadError,
    TooManyRows, // stopped at the last row the grid can show
    Stopped,     // a newer load took over, or the window was closed
};

struct LoadOutcome
{
    LoadResult result = LoadResult::Cancelled;
    long long articles = 0;  // data rows filled
    long long linesRead = 0; // caption line included
};

// Loads price lists into one window, one at a time: a load is started and returns at once,
// its lines are read by the loader's own threads (LoadWorker), and the window's thread shows
// them whenever it is woken (step()), until the closing message. A newer load stops the
// running one without a word, and so does closing the window (stop()).
class PriceListLoader
{
public:
    PriceListLoader(LoaderHost &host, PriceRecord &record);
    // Stops a running load without telling the host, which may be going already.
    ~PriceListLoader();
    PriceListLoader(const PriceListLoader &) = delete;
    PriceListLoader &operator=(const PriceListLoader &) = delete;

    // Opens the chosen file. If it cannot be opened, says so, and a running load goes on;
    // returns false. Otherwise the running load stops, and this one begins; returns true.
    bool load(const ChosenFile &chosen);
    // On the window's thread, after the host was woken: shows what was read since, and at the
    // end the closing words. Rethrows what the reading threw, once the load has ended.
    void step();
    // Waits at most `timeout` until the worker has read a screenful of lines or all there is:
    // shown at once then, the first rows are on the screen when the window first paints
    // after the file dialog.
    void waitForFirstScreen(std::chrono::microseconds timeout);
    // The worker has read all it will; what is left is to show it and say so.
    bool readingDone() const;
    // The user has closed the closing message: the load ends, and its file closes.
    void messageClosed();
    // The running load ends without a further word.
    void stop();

    // From a load's start to its end, closing message included.
    bool running() const { return m_load != nullptr; }
    // How the last load that ended came to its end.
    const LoadOutcome &outcome() const { return m_outcome; }

private:
    struct RunningLoad;
    // How far the window has been told of the worker's rows, widths and lines.
    struct Shown
    {
        long long linesRead = 0;
        int lastRow = -1;
        ColumnWidths widths{};
    };
    void show(RunningLoad &load);
    // Asks the worker to wake the window once there is a line more to show, or the end.
    void wakeForMore(RunningLoad &load);
    void finish(RunningLoad &load);
    void end();
    // The worker reads at most this many lines ahead of a window that takes a line a turn.
    static constexpr long long LinesAheadOfATurn = 1024;
    // More lines than a screen shows rows, on the tallest screen.
    static constexpr long long FirstScreenLines = 256;

    LoaderHost &m_host;
    PriceRecord &m_record;
    std::unique_ptr<RunningLoad> m_load;
    LoadOutcome m_outcome;
};

// A host whose own thread waits for the loader between its steps, for a list read where nobody
// sees it (the older list of a comparison), and for the tests and the benchmarks.
class WaitingLoaderHost : public LoaderHost
{
public:
    // Loads `chosen` and waits until no load runs any more, stepping the loader whenever it is
    // woken: the last load's outcome. A turn() may start a newer load, which is then waited for.
    LoadOutcome loadToEnd(PriceListLoader &loader, const ChosenFile &chosen);
    void wake() final;

protected:
    // Steps this often even unwoken, so that a host that is woken only at the end still sees
    // the progress now and then; zero for never.
    std::chrono::milliseconds stepEvery{0};

    // What the window would do before each step: its events.
    virtual void turn() { }
    // True once the window has been closed: the running load then stops.
    virtual bool isClosed() const { return false; }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wake = false; // under m_mutex
};

} // namespace pricelist
