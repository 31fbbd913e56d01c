#pragma once

#include "pricelist/export/Export.h"

namespace pricelist {

// Writes the rows as CSV to an open file: 0 when done or stopped (see `stop`), else the errno
// of the failed write.
int writeCsv(const ExportedRows &rows, int descriptor, std::stop_token stop, ExportProgress &progress);

// A value as a CSV field: in double quotes, its quotes doubled, where it holds a semicolon,
// a quote or a line break; appended to `out` in UTF-8. A value a spreadsheet would take as a
// formula gets a leading apostrophe, which keeps it text there; amounts stay as the list
// writes them ("-9,00", "+7").
void appendCsvField(std::string_view cell, std::string &out);

} // namespace pricelist
