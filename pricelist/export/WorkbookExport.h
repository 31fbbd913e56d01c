#pragma once

#include "pricelist/export/Export.h"

#include <optional>

namespace pricelist {

// Writes the rows as an Excel workbook to `path`, keeping only a row at a time in memory (the
// sheet is gathered in a file in `scratchFolder`): 0 when done or stopped, else an errno.
int writeWorkbook(const ExportedRows &rows, const std::string &path, const std::string &sheetName,
                  const std::string &scratchFolder, std::stop_token stop, ExportProgress &progress);

// The number a price cell holds for a spreadsheet ("1.234,50" is 1234.5), and its decimal
// places; nothing for a text that is no amount ("auf Anfrage") or whose digits a double would
// not hold exactly.
struct SheetNumber
{
    double value = 0;
    int decimals = 0;
};
std::optional<SheetNumber> sheetAmount(std::string_view cell);
// The same for a percent of "Änderung" ("+5,3 %" is 0.053).
std::optional<SheetNumber> sheetPercent(std::string_view cell);

} // namespace pricelist
