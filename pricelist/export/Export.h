#pragma once

#include "pricelist/PacedReport.h"
#include "pricelist/export/ExportedRows.h"

#include <atomic>
#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

namespace pricelist {

enum class ExportFormat {
    // An Excel workbook: one sheet, amounts as numbers, the captions bold, frozen and filtered.
    Workbook,
    // Text as German spreadsheets open it by a double-click: UTF-8 with a byte-order mark,
    // semicolons between values, CR LF line ends.
    Csv,
};

// Rows a workbook sheet holds, the caption row included.
inline constexpr std::size_t WorkbookRowLimit = 1048576;

struct ExportTarget
{
    ExportFormat format = ExportFormat::Workbook;
    std::string path;      // the file to write; replaced once the export is complete
    std::string sheetName; // UTF-8, see workbookSheetName
    std::size_t workbookRowLimit = WorkbookRowLimit;
};

enum class ExportResult {
    Written,
    Stopped,     // asked to stop; nothing is left behind
    Failed,      // `error` says why; nothing is left behind
    TooManyRows, // more rows than a workbook sheet holds; nothing was written
};

struct ExportOutcome
{
    ExportResult result = ExportResult::Written;
    int error = 0; // an errno, for Failed
};

// How far an export has come, read by another thread.
struct ExportProgress
{
    std::atomic<std::size_t> rowsWritten{0};
    // The rows are written; the file is being put together (a workbook is compressed then).
    std::atomic<bool> finishing{false};
    // Told on the export's thread when the figures above have moved; `finishing` at once.
    PacedReport report;
};

// Writes `rows` to `target.path` under a temporary name and renames it when done. `stop` is
// looked at every few thousand rows.
ExportOutcome exportRows(const ExportedRows &rows, const ExportTarget &target, std::stop_token stop,
                         ExportProgress &progress);

// A workbook sheet's name for a list's name (UTF-8, without its extension): at most 31
// characters, the ones a sheet name may not hold ([ ] : * ? / \) replaced by "_", no
// apostrophe at either end; "Preisliste" for a name with nothing left.
std::string workbookSheetName(std::string_view listName);

} // namespace pricelist
