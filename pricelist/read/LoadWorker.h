#pragma once

#include "pricelist/table/GridColumns.h"
#include "pricelist/read/LineReader.h"
#include "pricelist/read/PriceRecord.h"
#include "pricelist/table/PriceTable.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace pricelist {

using ColumnWidths = std::array<int, ColumnCount>;

// Widens `widest` to what each column needs to show `cells`; called on the worker's thread for
// every row it writes, so it may only read what stays as it is during a load.
using RowMeasure = std::function<void(const RowTexts &cells, ColumnWidths &widest)>;

// Tells the window that what it asked to hear of (wakeWhenRead()) has happened. Runs on one of
// the worker's threads, or on the window's own inside wakeWhenRead(): it only passes the word on.
using WorkerWake = std::function<void()>;

// Reads a list on a thread of its own: splits every line and writes the rows of those with a
// first value into a table, the one reading of the list there is; a second
// thread measures the rows as they are written and has the table's next block of memory
// provided ahead of the writing, so that the two share the work out over two cores. The
// window's thread only looks at how far it got (progress()) and shows that many rows; the
// table's rows never move once written, so it can show them while more are written behind them.
//
// A long list (SplitFromBytes and more, read without a line a turn) is read in two halves side
// by side, the second by a third thread into a table of its own; the measuring thread measures
// both halves' rows, so that a reading thread only reads. Once both halves are read and
// measured, the second half's rows join the first's in one step, as if they had been read
// behind it. Whatever ends the first half early (the end mark, a read error, the row limit, a
// stop) leaves the second half unseen.
//
// The window is not woken for every line: it asks to hear once a number of lines is read, or
// the reading has finished, and is told once (`wake`). Nothing of the worker's waits on the
// window. Stopped, it ends within a slice of a long line (a mebibyte), which is what the
// window waits for at most.
class LoadWorker
{
public:
    enum class End {
        Running,
        EndOfFile,
        ReadError,
        TooManyRows, // a data row past maxRowCount - 1 would have been needed
        Stopped,
        Failed, // the reader or the table threw; failure() has it
    };

    struct Progress
    {
        long long linesRead = 0; // the caption line included
        int lastRow = -1;        // grid rows 0 to lastRow are written (0 is the caption row)
    };

    // The worker reads at most `linesAhead` lines beyond those the window has taken
    // (takeLines()), so that what it has read but the window not yet shown stays small when
    // the window shows a line a turn; and it says after each line which rows were written by
    // then (rowsAfterLine()).
    LoadWorker(LineSource &file, PriceTable &table, PriceRecord &record, int maxRowCount, RowMeasure measure,
               WorkerWake wake, long long linesAhead = Unlimited, std::size_t splitFromBytes = SplitFromBytes);
    ~LoadWorker(); // stops the worker and waits for it
    LoadWorker(const LoadWorker &) = delete;
    LoadWorker &operator=(const LoadWorker &) = delete;

    static constexpr long long Unlimited = std::numeric_limits<long long>::max();
    // More lines than any list has: wakeWhenRead() then tells only of the end.
    static constexpr long long AtTheEnd = Unlimited - 1;
    // Below this a list is read by one thread: a second one would take longer to start than
    // it saves.
    static constexpr std::size_t SplitFromBytes = 8 << 20;

    // The window's side.
    Progress progress() const;
    // The last grid row written once line `line` (an index below progress().linesRead) was
    // read, -1 for none; only for a line the window has not taken yet, with a bounded linesAhead.
    int rowAfterLine(long long line) const { return m_rowAfterLine[static_cast<std::size_t>(line % m_linesAhead)]; }
    // What column `column` needs for the rows written so far (0 before the first).
    int widthNeeded(int column) const
    {
        return m_widest[static_cast<std::size_t>(column)].load(std::memory_order_relaxed);
    }
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // How the reading ended, once finished(); and what was thrown, if anything.
    End end() const { return m_end; }
    std::exception_ptr failure() const { return m_failure; }
    // The window has taken the first `lines` lines: the worker may read on to linesAhead past them.
    void takeLines(long long lines);
    // Calls `wake` once, as soon as `lines` lines are read or the worker has finished: at once
    // (on this thread) if that is so already. A newer call replaces an earlier one not yet told.
    void wakeWhenRead(long long lines);
    // Returns once `lines` lines are read or the worker has finished, or after `timeout`.
    void waitUntilRead(long long lines, std::chrono::microseconds timeout);
    // Asks the worker to stop and waits until it has.
    void stop();

private:
    // Where a run of lines goes and how far it has got.
    struct Reading
    {
        LineSource &file;
        PriceTable &table;
        PriceRecord &record;
        bool captionFirst;    // the first line is the caption line
        int lastDataRow;      // the last data row written, CaptionRow for none
        int lastRow = -1;     // the last row written
        long long linesRead = 0;
    };
    // Reads the lines of `reading` into its table; afterLine(reading) runs after each.
    template<typename AfterLine>
    End readLines(Reading &reading, const std::stop_token &stop, AfterLine &&afterLine);

    // The second half of a long list, read by m_secondReader. Its table is written at every
    // line: it has cache lines of its own.
    struct alignas(64) SecondHalf
    {
        std::unique_ptr<LineSource> file;
        PriceTable table;
        PriceRecord record;
        int rows = 0; // written, from row 0 on
        long long linesRead = 0;
        std::vector<int> passedOver; // for each line without a row, the rows written before it
        End end = End::Running;
        std::exception_ptr failure;
        bool done = false; // under m_mutex
        // The measuring thread's: what its rows need, and how many it has measured.
        ColumnWidths widest{};
        int rowsMeasured = 0;
        bool measured = false; // under m_mutex: every row is, and the table is no longer looked at
        // Rows written so far, told the measuring thread now and then rather than at every row.
        alignas(64) std::atomic<int> rowsWritten{0};
    };
    // Measures the second half's rows written so far; true once all are, the reading done.
    bool measureSecondHalf(const std::stop_token &stop);
    static std::unique_ptr<SecondHalf> splitOff(LineSource &file, long long linesAhead, std::size_t splitFromBytes);
    void readSecondHalf(std::stop_token stop);
    // Joins the second half's rows behind the first half's once both are read.
    End joinSecondHalf(Reading &reading, const std::stop_token &stop);

    void run(std::stop_token stop);
    End read(const std::stop_token &stop);
    void measureRows(std::stop_token stop);
    bool mayRead(const std::stop_token &stop, long long line);
    void lineDone(long long linesRead, int lastRow);
    // Tells the window, if it asked and has not been told yet.
    void wakeWindow();
    void publishWidths(const ColumnWidths &widest);

    LineSource &m_file;
    PriceTable &m_table;
    PriceRecord &m_record;
    const int m_maxRowCount;
    const RowMeasure m_measure;
    const WorkerWake m_wake;
    const long long m_linesAhead;

    std::atomic<long long> m_linesRead{0};
    std::atomic<int> m_lastRow{-1};
    std::array<std::atomic<int>, ColumnCount> m_widest{};
    // The rows the measuring thread measures end here: the second half's were measured as
    // they were written.
    std::atomic<int> m_measuredUpTo{std::numeric_limits<int>::max()};
    std::vector<int> m_rowAfterLine; // a ring of linesAhead entries, when that is bounded
    std::atomic<bool> m_read{false};     // the reading thread has ended
    std::atomic<bool> m_finished{false}; // and every row it wrote is measured
    End m_end = End::Running; // written before m_read is set
    std::exception_ptr m_failure;

    std::mutex m_mutex;
    std::condition_variable_any m_mayRead; // the worker waits here for takeLines()
    std::condition_variable m_progressed;  // the window waits here in waitUntilRead()
    std::condition_variable_any m_written; // the measuring thread waits here for rows
    // Under m_mutex: the tables' next blocks, provided ahead by the measuring thread.
    std::vector<PriceTable::Block> m_readyBlocks;
    // As many as both halves' writers take while the measuring thread waits for rows.
    static constexpr std::size_t ReadyBlocks = 3;
    long long m_linesAllowed;              // under m_mutex
    long long m_linesAllowedSeen = 0;      // the worker's copy
    std::atomic<long long> m_wakeAt{Unlimited}; // the window asks to hear at this many lines
    std::atomic<long long> m_waitAt{Unlimited}; // the window waits for this many lines

    std::condition_variable_any m_secondDone; // the first half's reader waits here for the second
    std::unique_ptr<SecondHalf> m_second;
    bool m_secondMeasured = false; // the measuring thread's

    // Both halves' tables take their blocks from m_readyBlocks from before the threads start.
    bool supplyBlocks();
    const bool m_supplyingBlocks = supplyBlocks();

    // Last: started once everything above is there, and stopped before it goes.
    std::jthread m_thread;
    std::jthread m_measurer;
    std::jthread m_secondReader;
};

} // namespace pricelist
