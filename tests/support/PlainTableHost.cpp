#include "PlainTableHost.h"

namespace pricelist {

namespace {
constexpr int DefaultByteWidth = 7;
} // namespace

PlainTableHost::PlainTableHost()
{
    table.setRowCount(StartRowCount);
    columnWidths.fill(DefaultColumnWidth);
    byteWidths.fill(DefaultByteWidth);
}

std::optional<ChosenFile> PlainTableHost::choosePriceList()
{
    const auto run = static_cast<std::size_t>(dialogRuns++);
    return run < dialogAnswers.size() ? dialogAnswers[run] : std::nullopt;
}

int PlainTableHost::columnWidth(int column) const
{
    return columnWidths.at(static_cast<std::size_t>(column));
}

void PlainTableHost::setColumnWidth(int column, int width)
{
    columnWidths.at(static_cast<std::size_t>(column)) = width;
}

long long PlainTableHost::textWidth(std::string_view text) const
{
    long long width = 0;
    for (const char byte : text)
        width += byteWidths[static_cast<unsigned char>(byte)];
    return width;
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
