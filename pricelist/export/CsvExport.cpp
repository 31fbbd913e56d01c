/*
 * Writes the captions and then the given rows to an open descriptor as semicolon-separated UTF-8
 * lines. Cells are quoted and guarded one by one on their way into a shared buffer, which goes out
 * whenever a finished row brings it to BufferBytes, and once more at the end. A failed write ends
 * the export, its errno value being the result.
 */
#include "pricelist/export/CsvExport.h"

#include "pricelist/Windows1252.h"
#include "pricelist/sort/SortKeys.h"

#include <cerrno>

#include <unistd.h>

namespace pricelist {

namespace {

constexpr std::size_t BufferBytes = 1 << 20;
constexpr std::size_t StopCheckRows = 4096;

int writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // write() may take fewer bytes than offered; the loop goes on with what is left.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Whether a spreadsheet would take the value as a formula when the file is opened: it begins,
// as written (a soft hyphen is written as "-"), with "=", "@", "+" or "-" and is no amount or
// percentage ("-2+3"); or with a tab or a carriage return.
bool startsAFormula(std::string_view cell)
{
    if (cell.empty())
        return false;
    if (cell.front() == '\t' || cell.front() == '\r')
        return true;
    switch (screenCharacter(static_cast<unsigned char>(cell.front()))) {
    case u'=':
    case u'@':
        return true;
    case u'+':
    case u'-':
        // An amount, or a change in percent ("+5,3 %"), is a number to a spreadsheet.
        if (cell.ends_with(" %"))
            cell.remove_suffix(2);
        return !priceAmount(cell).has_value();
    default:
        return false;
    }
}

} // namespace

void appendCsvField(std::string_view cell, std::string &out)
{
    // Both tests look at the cell's own bytes, before conversion. The apostrophe goes inside the
    // quotes: =1;2 becomes "'=1;2", and 5" Rohr becomes "5"" Rohr".
    const bool quoted = cell.find_first_of(";\"\r\n") != std::string_view::npos;
    const bool guarded = startsAFormula(cell);
    if (!quoted) {
        if (guarded)
            out.push_back('\'');
        appendScreenUtf8(cell, out);
        return;
    }
    out.push_back('"');
    if (guarded)
        out.push_back('\'');
    for (std::size_t from = 0;;) {
        const std::size_t quote = cell.find('"', from);
        appendScreenUtf8(cell.substr(from, quote == std::string_view::npos ? quote : quote - from), out);
        if (quote == std::string_view::npos)
            break;
        out += "\"\"";
        from = quote + 1;
    }
    out.push_back('"');
}

int writeCsv(const ExportedRows &rows, int descriptor, std::stop_token stop, ExportProgress &progress)
{
    std::string buffer = "\xEF\xBB\xBF";
    // The size is looked at only after a whole row, so the extra room lets the last row run past
    // BufferBytes, usually without a reallocation.
    buffer.reserve(BufferBytes + 4096);
    const int columns = rows.columnCount();
    auto writeRow = [&](int gridRow) {
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                buffer.push_back(';');
            appendCsvField(rows.cell(column, gridRow), buffer);
        }
        buffer += "\r\n";
    };
    writeRow(CaptionRow);
    for (std::size_t i = 0; i < rows.rowCount(); ++i) {
        if (i % StopCheckRows == 0) {
            // A stop also returns 0, with the buffered rows unwritten: the result alone does not
            // tell a complete file from a partial one.
            if (stop.stop_requested())
                return 0;
            // Counts rows put into the buffer, some of which may not have reached the descriptor
            // yet.
            progress.rowsWritten.store(i, std::memory_order_relaxed);
            progress.report.changed();
        }
        writeRow(rows.gridRow(i));
        if (buffer.size() >= BufferBytes) {
            if (const int error = writeAll(descriptor, buffer))
                return error;
            buffer.clear();
        }
    }
    progress.rowsWritten.store(rows.rowCount(), std::memory_order_relaxed);
    return writeAll(descriptor, buffer);
}

} // namespace pricelist
