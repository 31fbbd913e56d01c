#include "PlainTableHost.h"

#include "pricelist/table/GridGeometry.h"

#include <algorithm>

namespace pricelist {

namespace {

constexpr int DefaultByteWidth = 7;

// The host's measure of text, as the window's column fitting asks for it.
struct ByteWidths
{
    const PlainTableHost &host;
    long long width(std::string_view text) const { return host.textWidth(text); }
    long long widthBound(std::size_t byteCount) const { return host.textWidthBound(byteCount); }
};

// Widens a column of `widths`: the host's columns have no widget to say no.
struct WidenIn
{
    std::array<int, ColumnCount> &widths;
    void operator()(int column, int width) const { widths[static_cast<std::size_t>(column)] = width; }
};

} // namespace

PlainTableHost::PlainTableHost()
{
    table.setRowCount(StartRowCount);
    columnWidths.fill(grid::DefaultColumnWidth);
    byteWidths.fill(DefaultByteWidth);
}

std::optional<ChosenFile> PlainTableHost::choosePriceList()
{
    const auto run = static_cast<std::size_t>(dialogRuns++);
    return run < dialogAnswers.size() ? dialogAnswers[run] : std::nullopt;
}

void PlainTableHost::clearCells()
{
    TableLoaderHost::clearCells();
    columnWidths = grid::StartColumnWidths;
}

void PlainTableHost::writeRow(int row, const RowTexts &texts)
{
    TableLoaderHost::writeRow(row, texts);
    grid::fitColumnsToRow(columnWidths, [&](int column) { return texts[static_cast<std::size_t>(column)]; },
                          ByteWidths{*this}, WidenIn{columnWidths});
}

bool PlainTableHost::writeLongRow(int row, const RowTexts &values, const RowTexts &tails,
                                  const PriceTable::BetweenSlices &betweenSlices)
{
    return TableLoaderHost::writeLongRow(row, values, tails, betweenSlices)
           && grid::fitColumnsToRow(columnWidths, [&](int column) { return table.cell(column, row); }, ByteWidths{*this},
                                    WidenIn{columnWidths}, [&] { return betweenSlices({}); });
}

long long PlainTableHost::textWidthBound(std::size_t byteCount) const
{
    return static_cast<long long>(byteCount) * *std::max_element(byteWidths.begin(), byteWidths.end());
}

long long PlainTableHost::textWidth(std::string_view text) const
{
    long long width = 0;
    for (const char byte : text)
        width += byteWidths[static_cast<unsigned char>(byte)];
    return width;
}

void WorkerTableHost::measureRow(const RowTexts &cells, ColumnWidths &widest) const
{
    grid::fitColumnsToRow(widest, [&](int column) { return cells[static_cast<std::size_t>(column)]; }, ByteWidths{*this},
                          WidenIn{widest});
}

void WorkerTableHost::columnNeeds(int column, int width)
{
    int &current = columnWidths[static_cast<std::size_t>(column)];
    current = std::max(current, width);
}

void PlainTableHost::setStatusText(std::string_view text)
{
    statusText.assign(text);
    if (keepStatusHistory)
        statusHistory.emplace_back(text);
}

void PlainTableHost::processEvents()
{
    ++pumps;
    if (onProcessEvents)
        onProcessEvents();
}

} // namespace pricelist
