#include "pricelist/copy/CopyText.h"

#include "pricelist/table/GridColumns.h"
#include "pricelist/table/LargePages.h"
#include "pricelist/Windows1252.h"

#include <array>

namespace pricelist {

namespace {

// The UTF-8 of each byte's screen character, except that a line break shows as a space: a
// pasted cell must stay one cell of one line.
std::array<ScreenUtf8, 256> makeUtf8Table()
{
    std::array<ScreenUtf8, 256> table{};
    for (unsigned value = 0; value < 256; ++value)
        table[value] = screenUtf8(static_cast<unsigned char>(value));
    table['\n'] = table['\r'] = screenUtf8(' ');
    return table;
}

const std::array<ScreenUtf8, 256> Utf8OfByte = makeUtf8Table();

// False if `stop` was requested, looked at every few milliseconds.
template<typename Visit>
bool forEachLine(const PriceTable &table, const std::vector<int> &gridRows, const std::stop_token &stop, Visit &&visit)
{
    constexpr std::size_t StopCheckRows = 16384;
    visit(0);
    for (std::size_t i = 0; i < gridRows.size(); ++i) {
        if (i % StopCheckRows == 0 && stop.stop_requested())
            return false;
        if (gridRows[i] > CaptionRow && namesArticle(table.cell(NameColumn, gridRows[i])))
            visit(gridRows[i]);
    }
    return true;
}

// The copied text of `columns` columns, `cellOf(column, row)` giving each cell's bytes; empty
// if `stop` was requested before it was done.
template<typename CellOf>
std::string copiedColumns(const PriceTable &table, const std::vector<int> &gridRows, int columns,
                          const std::stop_token &stop, CellOf &&cellOf)
{
    // Measured first, so that a million rows make one allocation of the right size rather
    // than a string that doubles its way up and keeps twice the room.
    std::size_t size = 0;
    const bool measured = forEachLine(table, gridRows, stop, [&](int row) {
        for (int column = 0; column < columns; ++column) {
            for (const char byte : cellOf(column, row))
                size += Utf8OfByte[static_cast<unsigned char>(byte)].length;
        }
        size += static_cast<std::size_t>(columns); // the tabs and the line feed
    });
    if (!measured)
        return {};

    bool captions = false;
    for (int column = 0; column < columns; ++column)
        captions = captions || !cellOf(column, 0).empty();
    if (size == static_cast<std::size_t>(columns) && !captions)
        return {}; // nothing but an empty caption line

    std::string text;
    text.reserve(size);
    adviseLargePages(text.data(), size);
    text.resize(size);
    char *out = text.data();
    const bool written = forEachLine(table, gridRows, stop, [&](int row) {
        for (int column = 0; column < columns; ++column) {
            for (const char byte : cellOf(column, row)) {
                const ScreenUtf8 &utf8 = Utf8OfByte[static_cast<unsigned char>(byte)];
                if (utf8.length == 1) {
                    *out++ = utf8.bytes[0];
                } else {
                    for (unsigned char i = 0; i < utf8.length; ++i)
                        *out++ = utf8.bytes[i];
                }
            }
            *out++ = column + 1 < columns ? '\t' : '\n';
        }
    });
    if (!written)
        return {};
    return text;
}

} // namespace

std::string copiedText(const PriceTable &table, const std::vector<int> &gridRows, const std::stop_token &stop)
{
    return copiedColumns(table, gridRows, ColumnCount, stop,
                         [&table](int column, int row) { return table.cell(column, row); });
}

std::string copiedText(const PriceTable &grid, const PriceComparison &comparison, const std::vector<int> &gridRows,
                       const std::stop_token &stop)
{
    return copiedColumns(grid, gridRows, ComparedColumnCount, stop, [&](int column, int row) {
        return column < ColumnCount ? grid.cell(column, row) : comparison.addedCell(column, row);
    });
}

std::string copiedText(const PriceTable &grid, const HistoryColumns &history, const std::vector<int> &gridRows,
                       const std::stop_token &stop)
{
    return copiedColumns(grid, gridRows, ColumnCount + 1, stop, [&](int column, int row) {
        return column < ColumnCount ? grid.cell(column, row) : history.addedCell(SinceChangeColumn, row);
    });
}

} // namespace pricelist
