#include "pricelist/export/WorkbookExport.h"

#include "pricelist/sort/SortKeys.h"
#include "pricelist/Windows1252.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

namespace pricelist {

namespace {

constexpr std::size_t StopCheckRows = 4096;
// The longest text a cell holds, in characters; a longer one is cut and ends in "…".
constexpr std::size_t CellCharacterLimit = 32767;
constexpr std::string_view Ellipsis = "\xE2\x80\xA6";
// Column widths in characters: wide enough for the caption and the longest text, within reason.
constexpr double NarrowestColumn = 8;
constexpr double WidestColumn = 60;

constexpr lxw_color_t RemovedColour = 0x808080;
constexpr lxw_color_t RiseColour = 0xFF0000;
constexpr lxw_color_t FallColour = 0x008000;

// The cells' formats, made once each as they are first needed: a workbook keeps every format
// it is given.
class Formats
{
public:
    explicit Formats(lxw_workbook *workbook) : m_workbook(workbook) { }

    enum class Kind { Text, Amount, Percent };

    lxw_format *get(Kind kind, int decimals, lxw_color_t colour)
    {
        const auto key = std::make_tuple(kind, decimals, colour);
        if (const auto found = m_formats.find(key); found != m_formats.end())
            return found->second;
        lxw_format *format = nullptr;
        if (kind != Kind::Text || colour != LXW_COLOR_UNSET) {
            format = workbook_add_format(m_workbook);
            if (colour != LXW_COLOR_UNSET)
                format_set_font_color(format, colour);
            if (kind == Kind::Amount) {
                // Written with the workbook's own separators; the spreadsheet shows its locale's.
                std::string code = "#,##0";
                if (decimals > 0) {
                    code.push_back('.');
                    code.append(std::size_t(decimals), '0');
                }
                code.append(" \"\xE2\x82\xAC\"");
                format_set_num_format(format, code.c_str());
            } else if (kind == Kind::Percent) {
                format_set_num_format(format, "+0.0 %;-0.0 %;0.0 %");
            }
        }
        m_formats.emplace(key, format);
        return format;
    }

private:
    lxw_workbook *m_workbook;
    std::map<std::tuple<Kind, int, lxw_color_t>, lxw_format *> m_formats;
};

lxw_color_t colourOf(int column, ChangeMark mark)
{
    if (mark == ChangeMark::Removed)
        return RemovedColour;
    if (column == ChangeColumn && mark == ChangeMark::Rise)
        return RiseColour;
    if (column == ChangeColumn && mark == ChangeMark::Fall)
        return FallColour;
    return LXW_COLOR_UNSET;
}

// The text of a cell in UTF-8, cut to what a cell holds.
void cellText(std::string_view cell, std::string &out)
{
    out.clear();
    if (cell.size() <= CellCharacterLimit) {
        appendScreenUtf8(cell, out);
    } else {
        appendScreenUtf8(cell.substr(0, CellCharacterLimit - 1), out);
        out += Ellipsis;
    }
}

int decimalsOf(std::string_view cell)
{
    const std::size_t comma = cell.rfind(',');
    if (comma == std::string_view::npos)
        return 0;
    int decimals = 0;
    for (std::size_t i = comma + 1; i < cell.size(); ++i)
        decimals += cell[i] >= '0' && cell[i] <= '9';
    return decimals;
}

// The sheet kept a row at a time is written to its scratch file as it goes; the library does
// not look whether those writes worked. A scratch file that failed (the disk full) would make
// a workbook with rows missing, so it is looked at here.
int scratchError(lxw_worksheet *sheet, bool flush)
{
    FILE *scratch = sheet->optimize_tmpfile;
    if (!scratch)
        return 0;
    errno = 0;
    if (flush && std::fflush(scratch) != 0)
        return errno != 0 ? errno : EIO;
    if (!std::ferror(scratch))
        return 0;
    // The write that failed is long past, and its errno with it: one more write tells why.
    std::clearerr(scratch);
    errno = 0;
    if (std::fputc(' ', scratch) == EOF || std::fflush(scratch) != 0)
        return errno != 0 ? errno : EIO;
    return EIO;
}

int errorOf(lxw_error error)
{
    if (error == LXW_NO_ERROR)
        return 0;
    // The library reports what failed, not why: the system's reason is still in errno.
    return errno != 0 ? errno : EIO;
}

} // namespace

std::optional<SheetNumber> sheetAmount(std::string_view cell)
{
    const std::optional<PriceAmountReading> reading = readPriceAmount(cell);
    if (!reading || !reading->exact || !std::isfinite(reading->value))
        return std::nullopt;
    // Two places as prices are written, more where the list gives more.
    return SheetNumber{reading->value, std::clamp(decimalsOf(cell), 2, 15)};
}

std::optional<SheetNumber> sheetPercent(std::string_view cell)
{
    if (!cell.ends_with(" %"))
        return std::nullopt;
    cell.remove_suffix(2);
    if (cell.empty() || (cell.front() != '+' && cell.front() != '-'))
        return std::nullopt;
    const std::optional<PriceAmountReading> reading = readPriceAmount(cell);
    if (!reading || !reading->exact || !std::isfinite(reading->value))
        return std::nullopt;
    return SheetNumber{reading->value / 100, decimalsOf(cell)};
}

int writeWorkbook(const ExportedRows &rows, const std::string &path, const std::string &sheetName,
                  const std::string &scratchFolder, std::stop_token stop, ExportProgress &progress)
{
    std::string folder = scratchFolder;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder.empty() ? nullptr : folder.data();
    lxw_workbook *workbook = workbook_new_opt(path.c_str(), &options);
    if (!workbook)
        return errno != 0 ? errno : ENOMEM;
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, sheetName.c_str());
    if (!sheet) {
        lxw_workbook_free(workbook);
        return EINVAL;
    }
    Formats formats(workbook);
    const int columns = rows.columnCount();
    const auto lastColumn = static_cast<lxw_col_t>(columns - 1);

    // Widths first: a sheet kept a row at a time has written its columns before its rows.
    std::vector<std::size_t> widest(std::size_t(columns), 0);
    for (int column = 0; column < columns; ++column)
        widest[std::size_t(column)] = rows.cell(column, CaptionRow).size();
    for (std::size_t i = 0; i < rows.rowCount(); ++i) {
        if (i % (StopCheckRows * 16) == 0 && stop.stop_requested()) {
            lxw_workbook_free(workbook);
            return 0;
        }
        for (int column = 0; column < columns; ++column)
            widest[std::size_t(column)] = std::max(widest[std::size_t(column)], rows.cell(column, rows.gridRow(i)).size());
    }
    for (int column = 0; column < columns; ++column) {
        // Room for the filter's button beside the caption.
        const double width = std::clamp(double(widest[std::size_t(column)]) + 3, NarrowestColumn, WidestColumn);
        worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), width, nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows.rowCount()), lastColumn);

    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);
    std::string text;
    for (int column = 0; column < columns; ++column) {
        cellText(rows.cell(column, CaptionRow), text);
        worksheet_write_string(sheet, 0, lxw_col_t(column), text.c_str(), bold);
    }

    for (std::size_t i = 0; i < rows.rowCount(); ++i) {
        if (i % StopCheckRows == 0) {
            if (stop.stop_requested()) {
                lxw_workbook_free(workbook);
                return 0;
            }
            if (const int error = scratchError(sheet, false)) {
                lxw_workbook_free(workbook);
                return error;
            }
            progress.rowsWritten.store(i, std::memory_order_relaxed);
        }
        const int gridRow = rows.gridRow(i);
        const auto sheetRow = static_cast<lxw_row_t>(i + 1);
        const ChangeMark mark = rows.mark(gridRow);
        for (int column = 0; column < columns; ++column) {
            const std::string_view cell = rows.cell(column, gridRow);
            if (cell.empty())
                continue;
            const lxw_color_t colour = colourOf(column, mark);
            std::optional<SheetNumber> number;
            Formats::Kind kind = Formats::Kind::Text;
            switch (ExportedRows::kind(column)) {
            case ExportedColumn::Price:
                number = sheetAmount(cell);
                kind = Formats::Kind::Amount;
                break;
            case ExportedColumn::Change:
                if (mark == ChangeMark::Rise || mark == ChangeMark::Fall)
                    number = sheetPercent(cell);
                kind = Formats::Kind::Percent;
                break;
            case ExportedColumn::Text:
                break;
            }
            if (number) {
                worksheet_write_number(sheet, sheetRow, lxw_col_t(column), number->value,
                                       formats.get(kind, kind == Formats::Kind::Amount ? number->decimals : 1, colour));
            } else {
                cellText(cell, text);
                worksheet_write_string(sheet, sheetRow, lxw_col_t(column), text.c_str(),
                                       formats.get(Formats::Kind::Text, 0, colour));
            }
        }
    }
    if (const int error = scratchError(sheet, true)) {
        lxw_workbook_free(workbook);
        return error;
    }
    progress.rowsWritten.store(rows.rowCount(), std::memory_order_relaxed);
    progress.finishing.store(true, std::memory_order_release);
    errno = 0;
    return errorOf(workbook_close(workbook));
}

} // namespace pricelist
