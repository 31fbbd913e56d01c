/*
 * Plays the window's part towards the loader with plain containers in place of widgets: file
 * choices come from a prepared list, and the width of a text is the sum of fixed byte widths.
 * clearCells() settles the width figures that measureRow() reads through ByteWidths, and
 * columnNeeds() merges the widths found into columnWidths. load() runs a load to its end, while
 * startLoad() only begins one.
 */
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
    long long width(std::string_view text) const
    {
        // With all bytes alike the length alone gives the sum: 10 bytes of width 7 make 70 without
        // a loop.
        return host.allBytesAlike ? static_cast<long long>(text.size()) * host.widestByte : host.textWidth(text);
    }
    long long widthBound(std::size_t byteCount) const { return static_cast<long long>(byteCount) * host.widestByte; }
};

} // namespace

PlainTableHost::PlainTableHost()
{
    table.setRowCount(StartRowCount);
    columnWidths.fill(grid::DefaultColumnWidth);
    byteWidths.fill(DefaultByteWidth);
    widestByte = DefaultByteWidth;
}

std::optional<ChosenFile> PlainTableHost::choosePriceList()
{
    // The counter goes up before the look-up, so a cancelled dialog uses up its answer too.
    const auto run = static_cast<std::size_t>(dialogRuns++);
    return run < dialogAnswers.size() ? dialogAnswers[run] : std::nullopt;
}

LoadOutcome PlainTableHost::load(PriceListLoader &loader)
{
    const std::optional<ChosenFile> chosen = choosePriceList();
    if (!chosen)
        return LoadOutcome{};
    return loadToEnd(loader, *chosen);
}

LoadResult PlainTableHost::startLoad(PriceListLoader &loader, std::optional<ChosenFile> given)
{
    const std::optional<ChosenFile> chosen = given ? std::move(given) : choosePriceList();
    if (!chosen)
        return LoadResult::Cancelled;
    return loader.load(*chosen) ? LoadResult::Loaded : LoadResult::CannotOpen;
}

void PlainTableHost::clearCells()
{
    table.clearCells();
    columnWidths = grid::StartColumnWidths;
    // Both figures are derived from byteWidths here, so a change to byteWidths counts from the
    // next clearing on.
    widestByte = *std::max_element(byteWidths.begin(), byteWidths.end());
    allBytesAlike = *std::min_element(byteWidths.begin(), byteWidths.end()) == widestByte;
}

long long PlainTableHost::textWidth(std::string_view text) const
{
    long long width = 0;
    for (const char byte : text)
        width += byteWidths[static_cast<unsigned char>(byte)];
    return width;
}

void PlainTableHost::measureRow(const RowTexts &cells, ColumnWidths &widest) const
{
    grid::fitColumnsToRow(widest, [&](int column) { return cells[static_cast<std::size_t>(column)]; }, ByteWidths{*this},
                          [&widest](int column, int width) { widest[static_cast<std::size_t>(column)] = width; });
}

void PlainTableHost::columnNeeds(int column, int width)
{
    int &current = columnWidths[static_cast<std::size_t>(column)];
    // A column only widens: at 80 it stays 80 when 60 is asked for.
    current = std::max(current, width);
}

void PlainTableHost::setStatusText(std::string_view text)
{
    statusText.assign(text);
    if (keepStatusHistory)
        statusHistory.emplace_back(text);
}

void PlainTableHost::turn()
{
    ++pumps;
    if (onProcessEvents)
        onProcessEvents();
}

} // namespace pricelist
