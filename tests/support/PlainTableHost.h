#pragma once

#include "pricelist/read/Loader.h"
#include "pricelist/table/PriceTable.h"

#include <array>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace pricelist {

// A window without a window: the loader's host on plain containers. Its columns widen by the
// window's rule as rows are written, texts measured with a fixed width per byte. Serves the
// tests, the fuzzer and the benchmarks.
class PlainTableHost : public TableLoaderHost
{
public:
    PlainTableHost();

    // Answers of the file dialog, used in order; once they run out the dialog is cancelled.
    std::vector<std::optional<ChosenFile>> dialogAnswers;
    // Runs at every event pump, as the window's event handling would.
    std::function<void()> onProcessEvents;
    bool closed = false;
    bool keepStatusHistory = true;
    int maxRows = std::numeric_limits<int>::max();

    std::array<int, ColumnCount> columnWidths{};
    std::array<int, 256> byteWidths{};
    std::string statusText;
    std::vector<std::string> statusHistory;
    std::vector<std::string> messages;
    int dialogRuns = 0;
    long long pumps = 0;

    std::optional<ChosenFile> choosePriceList() override;
    int maxRowCount() const override { return maxRows; }
    void clearCells() override;
    void writeRow(int row, const RowTexts &texts) override;
    bool writeLongRow(int row, const RowTexts &values, const RowTexts &tails,
                      const PriceTable::BetweenSlices &betweenSlices) override;
    long long textWidth(std::string_view text) const;
    long long textWidthBound(std::size_t byteCount) const;
    void setStatusText(std::string_view text) override;
    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    void processEvents() override;
    bool isClosed() const override { return closed; }
};

// The same host with a grid that the loader fills from a thread of its own (LoadWorker), as
// the window's is: for comparing that load with the one on the host's thread.
class WorkerTableHost : public PlainTableHost, private WorkerFilledGrid
{
public:
    // The worker reads a line a turn, as when the window runs its events between any two.
    bool oneLinePerTurn = false;
    // How long the loader waits for the worker between two event turns.
    std::chrono::microseconds eventInterval{200};
    // Every rowsWritten() call, in order.
    std::vector<std::pair<int, int>> writtenRanges;
    // Lists this long or longer are read in two halves side by side.
    std::size_t halvesFromBytes = LoadWorker::SplitFromBytes;

    WorkerFilledGrid *workerFilledGrid() override { return this; }

private:
    PriceTable &workerTable() override { return table; }
    void measureRow(const RowTexts &cells, ColumnWidths &widest) const override;
    void rowsWritten(int first, int last) override { writtenRanges.emplace_back(first, last); }
    void columnNeeds(int column, int width) override;
    std::chrono::microseconds untilEventsDue() const override { return eventInterval; }
    bool linePerTurn() const override { return oneLinePerTurn; }
    std::size_t splitFromBytes() const override { return halvesFromBytes; }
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
