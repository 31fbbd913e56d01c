#pragma once

#include "pricelist/read/Loader.h"
#include "pricelist/table/PriceTable.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pricelist {

// A window without a window: the loader's host on plain containers, whose thread waits for
// the loader between its turns as the window's event loop does. Its columns widen by the
// window's rule as rows are read, texts measured with a fixed width per byte. Serves the
// tests, the fuzzer and the benchmarks.
class PlainTableHost : public WaitingLoaderHost
{
public:
    PlainTableHost();

    PriceTable table;
    // Answers of the file dialog, used in order; once they run out the dialog is cancelled.
    std::vector<std::optional<ChosenFile>> dialogAnswers;
    // Runs at every turn of the window's events, before the loader's step.
    std::function<void()> onProcessEvents;
    // Set on any thread; the window waits no further once woken (wake()).
    std::atomic<bool> closed{false};
    bool keepStatusHistory = true;
    int maxRows = std::numeric_limits<int>::max();
    // The window takes a line a turn, as when its events run between any two lines; else all
    // that was read at every turn.
    bool oneLinePerTurn = true;
    // Without a line a turn: the window takes what was read whenever something was, or, like a
    // list read where nobody sees it, is woken only at the end.
    bool rowsAsRead = true;
    // Lists this long or longer are read in two halves side by side.
    std::size_t halvesFromBytes = LoadWorker::SplitFromBytes;
    // The window takes a turn this often even when nothing new was read; zero for never.
    std::chrono::milliseconds &turnEvery = stepEvery;

    std::array<int, ColumnCount> columnWidths{};
    std::array<int, 256> byteWidths{};
    // Of byteWidths as a load begins, which the worker's measuring reads for every row.
    int widestByte = 0;
    bool allBytesAlike = true;
    std::string statusText;
    std::vector<std::string> statusHistory;
    std::vector<std::string> messages;
    // Every rowsWritten() call, in order.
    std::vector<std::pair<int, int>> writtenRanges;
    int dialogRuns = 0;
    long long pumps = 0;

    // Asks the dialog for a file and loads it, waiting until no load runs any more: the last
    // load's outcome (a turn may have started a newer one). Cancelled, nothing happens.
    LoadOutcome load(PriceListLoader &loader);
    // The same as a command given during a turn: asks the dialog and starts the load, without
    // waiting. Cancelled, CannotOpen, or Loaded for a load that began.
    LoadResult startLoad(PriceListLoader &loader, std::optional<ChosenFile> given = std::nullopt);

    std::optional<ChosenFile> choosePriceList();
    int maxRowCount() const override { return maxRows; }
    void clearCells() override;
    void setRowCount(int rowCount) override { table.setRowCount(rowCount); }
    long long textWidth(std::string_view text) const;
    void setStatusText(std::string_view text) override;
    void showMessage(std::string_view text) override { messages.emplace_back(text); }

private:
    PriceTable &workerTable() override { return table; }
    void measureRow(const RowTexts &cells, ColumnWidths &widest) const override;
    void rowsWritten(int first, int last) override { writtenRanges.emplace_back(first, last); }
    void columnNeeds(int column, int width) override;
    bool linePerTurn() const override { return oneLinePerTurn; }
    bool showsRowsAsRead() const override { return rowsAsRead; }
    std::size_t splitFromBytes() const override { return halvesFromBytes; }
    void turn() override;
    bool isClosed() const override { return closed; }
};

// The same host taking all that was read at every turn, as the window does between its
// screen updates.
class WorkerTableHost : public PlainTableHost
{
public:
    WorkerTableHost() { oneLinePerTurn = false; }
};

namespace test {

// A file as the file dialog would give it, its name shown as it is.
inline ChosenFile chosen(const std::string &path)
{
    return ChosenFile{path, path};
}

// The six cells of a row of the host's table.
inline std::vector<std::string> rowOf(const PlainTableHost &host, int row)
{
    std::vector<std::string> cells;
    for (int column = 0; column < ColumnCount; ++column)
        cells.emplace_back(host.table.cell(column, row));
    return cells;
}

} // namespace test

} // namespace pricelist
