/*
 * Measures a column without drawing or copying it, by summing one advance per byte of each text
 * and keeping the largest sum.
 */
#include "pricelist/table/TextAdvances.h"

#include <algorithm>
#include <string_view>

namespace pricelist {

std::int64_t widestCell(const PriceTable &table, int column, const TextAdvances &advances, const std::stop_token &stop)
{
    constexpr int RowsBetweenStopChecks = 16384;
    std::int64_t widest = 0;
    const int rows = table.rowCount();
    // Long runs of one text ("neu", "entfallen") are measured once.
    std::string_view last;
    for (int row = 0; row < rows; ++row) {
        // Row 0 is checked too, so a stop requested beforehand gives -1 unless the table has no
        // rows.
        if (row % RowsBetweenStopChecks == 0 && stop.stop_requested())
            return -1;
        const std::string_view text = table.cell(column, row);
        if (text.empty() || text == last)
            continue;
        last = text;
        std::int64_t width = 0;
        // Where char is signed, the byte \x80 would otherwise index -128 instead of 128.
        for (const char byte : text)
            width += advances[static_cast<unsigned char>(byte)];
        widest = std::max(widest, width);
    }
    return widest;
}

} // namespace pricelist
