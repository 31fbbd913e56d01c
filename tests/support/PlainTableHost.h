#pragma once

#include "pricelist/Loader.h"
#include "pricelist/PriceTable.h"

#include <array>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace pricelist {

// A window without a window: the loader's host on plain containers. Texts are measured
// with a fixed width per byte. Serves the tests, the fuzzer and the benchmarks.
class PlainTableHost : public LoaderHost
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

    PriceTable table;
    std::array<int, ColumnCount> columnWidths{};
    std::array<int, 256> byteWidths{};
    std::string statusText;
    std::vector<std::string> statusHistory;
    std::vector<std::string> messages;
    int dialogRuns = 0;
    long long pumps = 0;

    std::optional<ChosenFile> choosePriceList() override;
    void clearCells() override { table.clearCells(); }
    void writeRow(int row, const RowTexts &texts) override { table.setRow(row, texts); }
    bool writeLongRow(int row, const RowTexts &values, const RowTexts &tails,
                      const PriceTable::BetweenSlices &betweenSlices) override
    {
        return table.setRow(row, values, tails, betweenSlices);
    }
    std::string_view cellText(int column, int row) const override { return table.cell(column, row); }
    int rowCount() const override { return table.rowCount(); }
    void setRowCount(int rowCount) override { table.setRowCount(rowCount); }
    int maxRowCount() const override { return maxRows; }
    int columnWidth(int column) const override;
    void setColumnWidth(int column, int width) override;
    long long textWidth(std::string_view text) const override;
    void setStatusText(std::string_view text) override;
    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    void processEvents() override;
    bool isClosed() const override { return closed; }
};

} // namespace pricelist
