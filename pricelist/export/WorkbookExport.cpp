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

#include <sys/stat.h>

namespace pricelist {

namespace {

constexpr std::size_t StopCheckRows = 4096;
// The longest text a cell holds, in characters; a longer one is cut and ends in "…".
constexpr std::size_t CellCharacterLimit = 32767;
constexpr std::string_view Ellipsis = "\xE2\x80\xA6";
// Column widths in characters: wide enough for the caption and the longest text, within reason.
constexpr double NarrowestColumn = 8;
constexpr double WidestColumn = 60;
// The most decimal places a spreadsheet's number format shows.
constexpr int MostDecimals = 30;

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

lxw_color_t colourOf(ExportedColumn kind, ChangeMark mark)
{
    if (mark == ChangeMark::Removed)
        return RemovedColour;
    if (kind == ExportedColumn::Change && mark == ChangeMark::Rise)
        return RiseColour;
    if (kind == ExportedColumn::Change && mark == ChangeMark::Fall)
        return FallColour;
    return LXW_COLOR_UNSET;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A workbook writes a character it cannot hold as "_xHHHH_", and a spreadsheet reads every such
// text back as that character: text that looks like one has its underscore written that way
// itself ("_x005F_"), so that "_x0041_" reads back as "_x0041_", not as "A".
bool looksEscaped(std::string_view cell, std::size_t at)
{
    return at + 7 <= cell.size() && cell[at] == '_' && (cell[at + 1] == 'x' || cell[at + 1] == 'X')
           && isHexDigit(cell[at + 2]) && isHexDigit(cell[at + 3]) && isHexDigit(cell[at + 4])
           && isHexDigit(cell[at + 5]) && cell[at + 6] == '_';
}

constexpr std::string_view EscapedUnderscore = "_x005F";

// The text of a cell in UTF-8, cut to what a cell holds (counted as the workbook writes it).
void cellText(std::string_view cell, std::string &out)
{
    out.clear();
    std::size_t escapes = 0;
    for (std::size_t at = cell.find('_'); at != std::string_view::npos; at = cell.find('_', at + 1))
        escapes += looksEscaped(cell, at) ? 1 : 0;
    const bool whole = cell.size() + escapes * EscapedUnderscore.size() <= CellCharacterLimit;
    const std::size_t room = whole ? CellCharacterLimit : CellCharacterLimit - 1;
    std::size_t written = 0;
    std::size_t from = 0;
    std::size_t at = 0;
    for (; at < cell.size(); ++at) {
        const std::size_t length = looksEscaped(cell, at) ? 1 + EscapedUnderscore.size() : 1;
        if (written + length > room)
            break;
        if (length > 1) {
            appendScreenUtf8(cell.substr(from, at - from), out);
            out += EscapedUnderscore;
            from = at; // the underscore itself follows
        }
        written += length;
    }
    appendScreenUtf8(cell.substr(from, at - from), out);
    if (!whole)
        out += Ellipsis;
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

// The sheet's scratch file holds every row until the workbook is put together; the library
// closes it only once it has copied it into the workbook. A workbook given up before that must
// close it itself, or the (deleted) file keeps its space on the disk until the program ends.
class ScratchFile
{
public:
    explicit ScratchFile(lxw_worksheet *sheet) : m_file(sheet->optimize_tmpfile)
    {
        if (m_file)
            m_descriptor = ::fileno(m_file);
        if (m_descriptor < 0 || ::fstat(m_descriptor, &m_status) != 0)
            m_file = nullptr;
    }

    // The workbook is given up before it is put together.
    void close(lxw_worksheet *sheet)
    {
        if (m_file)
            std::fclose(m_file);
        sheet->optimize_tmpfile = nullptr;
        m_file = nullptr;
    }

    // Putting the workbook together failed: the library may or may not have come to the scratch
    // file, and closed it (its FILE is gone then). Its descriptor still naming the same deleted
    // file says it has not.
    void closeIfLeftOpen()
    {
        struct stat now{};
        if (m_file && ::fstat(m_descriptor, &now) == 0 && now.st_dev == m_status.st_dev
            && now.st_ino == m_status.st_ino && now.st_nlink == 0)
            std::fclose(m_file);
        m_file = nullptr;
    }

private:
    FILE *m_file;
    int m_descriptor = -1;
    struct stat m_status{};
};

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
    // Two places as prices are written, more where the list gives more; a number with more
    // places than a number format shows would show as another number, so it stays text.
    const int decimals = decimalsOf(cell);
    if (decimals > MostDecimals)
        return std::nullopt;
    return SheetNumber{reading->value, std::max(decimals, 2)};
}

std::optional<SheetNumber> sheetPercent(std::string_view cell)
{
    if (!cell.ends_with(" %"))
        return std::nullopt;
    cell.remove_suffix(2);
    // A change is signed; only no change at all ("0,0 %" since a history's earliest list) is not.
    if (cell == "0,0")
        return SheetNumber{0, 1};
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
    ScratchFile scratch(sheet);
    const auto giveUp = [&](int error) {
        scratch.close(sheet);
        lxw_workbook_free(workbook);
        return error;
    };
    Formats formats(workbook);
    const int columns = rows.columnCount();
    const auto lastColumn = static_cast<lxw_col_t>(columns - 1);

    // Widths first: a sheet kept a row at a time has written its columns before its rows.
    std::vector<std::size_t> widest(std::size_t(columns), 0);
    for (int column = 0; column < columns; ++column)
        widest[std::size_t(column)] = rows.cell(column, CaptionRow).size();
    for (std::size_t i = 0; i < rows.rowCount(); ++i) {
        if (i % (StopCheckRows * 16) == 0 && stop.stop_requested())
            return giveUp(0);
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
            if (stop.stop_requested())
                return giveUp(0);
            if (const int error = scratchError(sheet, false))
                return giveUp(error);
            progress.rowsWritten.store(i, std::memory_order_relaxed);
            progress.report.changed();
        }
        const int gridRow = rows.gridRow(i);
        const auto sheetRow = static_cast<lxw_row_t>(i + 1);
        const ChangeMark mark = rows.mark(gridRow);
        for (int column = 0; column < columns; ++column) {
            const std::string_view cell = rows.cell(column, gridRow);
            if (cell.empty())
                continue;
            const ExportedColumn exported = rows.kind(column);
            const lxw_color_t colour = colourOf(exported, mark);
            std::optional<SheetNumber> number;
            Formats::Kind kind = Formats::Kind::Text;
            switch (exported) {
            case ExportedColumn::Price:
                number = sheetAmount(cell);
                kind = Formats::Kind::Amount;
                break;
            case ExportedColumn::Change:
                // "neu", "Preis" and "VK +2,9 %" stay texts.
                if (mark != ChangeMark::Other)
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
    if (const int error = scratchError(sheet, true))
        return giveUp(error);
    progress.rowsWritten.store(rows.rowCount(), std::memory_order_relaxed);
    progress.finishing.store(true, std::memory_order_release);
    progress.report.now();
    errno = 0;
    const int error = errorOf(workbook_close(workbook));
    if (error != 0)
        scratch.closeIfLeftOpen();
    return error;
}

} // namespace pricelist
