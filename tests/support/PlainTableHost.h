#pragma once

#include "pricelist/Loader.h"
#include "pricelist/PriceTable.h"

#include <array>
#include <functional>
#include <limits>
#include <string>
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

} // namespace pricelist
