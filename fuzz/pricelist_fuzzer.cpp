// Feeds arbitrary bytes through the price list core and checks what must hold for any file.
//
// The first input byte is not part of the file: it picks the reader's buffer size, so that
// line feeds, carriage returns, escapes and the end mark fall on every kind of buffer
// boundary. (byte % 65) == 0 reads through 64 KiB as the program does; 1 to 64 read through
// that many bytes. The rest of the input is the file.
//
// The file's lines and values are also worked out here by a plain byte-by-byte reading of the
// format, and the reader, the parser and the loader's table must agree with it exactly. The
// reader cuts lines and values on each of its ways of finding the bytes that matter (AVX2,
// SSE2 and the plain loop, each chosen in turn), so that all three are held to it on this
// processor, whichever is its best.
//
// The list is also compared with an older one: the bytes after the file's first Ctrl-Z, which
// the reader never gets to, or else the file's lines in reverse order. Pairing, every row's
// change, the counts, the sort of "Änderung" and the row sets are checked against a plain
// working of the same rules here, with percentages worked out on digit strings.

#include "PlainTableHost.h"
#include "ReferenceLineFormat.h"
#include "ReferenceLoad.h"
#include "ScanPaths.h"

#include "pricelist/copy/CopyText.h"
#include "pricelist/table/GridGeometry.h"
#include "pricelist/read/LineFormat.h"
#include "pricelist/read/LineReader.h"
#include "pricelist/read/Loader.h"
#include "pricelist/read/Messages.h"
#include "pricelist/compare/PriceComparison.h"
#include "pricelist/read/PriceRecord.h"
#include "pricelist/table/PriceTable.h"
#include "pricelist/sort/RowOrder.h"
#include "pricelist/find/RowSearch.h"
#include "pricelist/sort/RowSets.h"
#include "pricelist/sort/SortKeys.h"
#include "pricelist/TextFolding.h"
#include "pricelist/Windows1252.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using pricelist::ColumnCount;
using pricelist::PriceRecord;

[[noreturn]] void fail(const char *check, int line)
{
    std::fprintf(stderr, "pricelist_fuzzer.cpp:%d: check failed: %s\n", line, check);
    std::abort();
}

#define CHECK(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            fail(#condition, __LINE__);                                                                      \
    } while (false)

constexpr std::size_t LargeBufferSize = 64 * 1024;
using pricelist::EuroSuffix;
using pricelist::FieldOfColumn;
using pricelist::FirstPriceColumn;
using grid::FittedColumnCount;
constexpr int PlainTableByteWidth = 7; // PlainTableHost measures every byte this wide

using Fields = std::array<std::string, PriceRecord::FieldCount>;

std::size_t bufferSizeFor(std::uint8_t choice)
{
    const std::size_t size = choice % 65u;
    return size == 0 ? LargeBufferSize : size;
}

bool contains(std::string_view text, char byte)
{
    return text.find(byte) != std::string_view::npos;
}

// ---- The format, read plainly --------------------------------------------------------------

using pricelist::test::referenceLines;

// Every occurrence of `from`, left to right and without overlap, replaced by `to`.
std::string replacedEverywhere(std::string_view text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return std::string(text);
    std::string out;
    std::size_t position = 0;
    for (;;) {
        const std::size_t hit = text.find(from, position);
        if (hit == std::string_view::npos) {
            out.append(text.substr(position));
            return out;
        }
        out.append(text.substr(position, hit - position)).append(to);
        position = hit + from.size();
    }
}

// The values of a line (line feeds in it are dropped first): each value ends at a comma that
// is not escaped as "\,"; an escaped comma and a vertical bar both stand for a comma inside
// a value; text behind the last comma and values past the eleventh are lost.
Fields expectedFields(std::string_view line)
{
    std::string text;
    for (const char byte : line) {
        if (byte != '\n')
            text.push_back(byte);
    }

    Fields fields;
    std::string value;
    std::size_t field = 0;
    for (std::size_t i = 0; i < text.size() && field < fields.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ',') {
            value.push_back(',');
            ++i;
        } else if (text[i] == ',') {
            fields[field++] = value;
            value.clear();
        } else if (text[i] == '|') {
            value.push_back(',');
        } else {
            value.push_back(text[i]);
        }
    }
    fields[1] = replacedEverywhere(fields[1], "Artikelnummer", "Artikelnr.");
    return fields;
}

// Escapes resolved as the cells show them: "\," and the bar both become commas.
std::string withEscapesResolved(std::string_view line)
{
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == ',') {
            text.push_back(',');
            ++i;
        } else {
            text.push_back(line[i] == '|' ? ',' : line[i]);
        }
    }
    return text;
}

struct ExpectedLine
{
    std::string text;
    Fields fields;
    // The line's text in which every cell from it must be found, once as written and once with
    // the article number caption shortened as column 1 shows it.
    std::string resolved;
    std::string resolvedShortened;
};

std::vector<ExpectedLine> expectedLinesOf(std::string_view file)
{
    std::vector<ExpectedLine> expected;
    for (std::string &line : referenceLines(file)) {
        ExpectedLine entry;
        entry.fields = expectedFields(line);
        entry.resolved = withEscapesResolved(line);
        entry.resolvedShortened = replacedEverywhere(entry.resolved, "Artikelnummer", "Artikelnr.");
        entry.text = std::move(line);
        expected.push_back(std::move(entry));
    }
    return expected;
}

// ---- Reader, parser and screen text ----------------------------------------------------------

std::vector<std::string> readAllLines(const std::string &file, std::size_t bufferSize)
{
    pricelist::TextLineReader reader(std::make_unique<pricelist::MemoryByteSource>(file), bufferSize);
    std::vector<std::string> lines;
    std::string line = "left over from before";
    pricelist::ReadStatus status;
    while ((status = reader.readLine(line)) == pricelist::ReadStatus::Line) {
        lines.push_back(line);
        line.append("garbage the reader must clear");
    }
    CHECK(status == pricelist::ReadStatus::EndOfFile);
    // The end stays the end.
    CHECK(reader.readLine(line) == pricelist::ReadStatus::EndOfFile);
    CHECK(line.empty());

    // Lines handed out where they lie in the reader's buffer are the same lines.
    pricelist::TextLineReader inPlaceReader(std::make_unique<pricelist::MemoryByteSource>(file), bufferSize);
    std::string_view inPlace;
    std::size_t index = 0;
    while ((status = inPlaceReader.readLineInPlace(inPlace)) == pricelist::ReadStatus::Line) {
        CHECK(index < lines.size() && inPlace == lines[index]);
        ++index;
    }
    CHECK(status == pricelist::ReadStatus::EndOfFile && index == lines.size());
    return lines;
}

// The loader's reading cuts lines and values in one walk over the classes of the bytes: on
// every way of finding them (AVX2, SSE2, the plain loop), the values are the reference's.
void checkCutLines(const std::string &file, std::size_t bufferSize, const std::vector<ExpectedLine> &lines)
{
    for (const pricelist::bytescan::ScanPath path : pricelist::test::AllScanPaths) {
        const pricelist::test::ScanPathChoice choice(path);
        if (!choice.taken)
            continue;
        pricelist::TextLineReader reader(std::make_unique<pricelist::MemoryByteSource>(file), bufferSize);
        pricelist::LineValues values;
        std::string_view longLine;
        std::size_t index = 0;
        pricelist::ReadStatus status;
        while ((status = reader.readLineValues(values, longLine)) == pricelist::ReadStatus::Line) {
            CHECK(index < lines.size());
            const ExpectedLine &expected = lines[index++];
            if (!longLine.empty()) {
                CHECK(expected.text.size() >= pricelist::LineSource::LongLineStep && longLine == expected.text);
            } else {
                for (std::size_t field = 0; field < PriceRecord::FieldCount; ++field)
                    CHECK(values[field] == expected.fields[field]);
            }
            reader.releaseLine();
        }
        CHECK(status == pricelist::ReadStatus::EndOfFile && index == lines.size());
    }
}

void checkScreenText(std::string_view bytes)
{
    static std::u16string screen; // reused, as the window reuses it: longer or shorter than before
    pricelist::decodeForScreen(bytes, screen);
    CHECK(screen.size() == bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const char16_t character = screen[i];
        CHECK(character == pricelist::screenCharacter(byte));
        // Nothing invisible or moving: no control character reaches the screen.
        CHECK(character >= 0x20 && !(character >= 0x7F && character < 0xA0) && character != 0xAD);
        if ((byte >= 0xA0 && byte != 0xAD) || (byte >= 0x20 && byte < 0x7F))
            CHECK(character == byte);
    }
    CHECK(pricelist::decodeForScreen(bytes) == screen);
}

void checkLineFormat(const std::vector<ExpectedLine> &lines)
{
    PriceRecord record;
    PriceRecord fastRecord;
    pricelist::LineValues views;
    // Values of an earlier line must not survive into a shorter one.
    for (auto &field : record.fields)
        field = "stale value";
    for (const ExpectedLine &expected : lines) {
        std::string line = expected.text;
        pricelist::prepareLine(line);
        CHECK(line.size() <= expected.text.size());
        CHECK(!contains(line, '\n'));
        pricelist::parsePriceLine(line, record);
        for (std::size_t field = 0; field < PriceRecord::FieldCount; ++field) {
            CHECK(record[field] == expected.fields[field]);
            CHECK(!contains(record[field], '\r') && !contains(record[field], '\n'));
            checkScreenText(record[field]);
        }
        // The one-pass way the loader takes, straight from the line as read.
        fastRecord.fields[0].append("stale value");
        pricelist::prepareAndParseLine(expected.text, fastRecord);
        CHECK(fastRecord.fields == record.fields);
        // The loader's way for a short line: views into the line and resolved room.
        views.split(expected.text);
        for (std::size_t field = 0; field < PriceRecord::FieldCount; ++field)
            CHECK(views[field] == record[field]);
    }
}

// A value of a megabyte or more is stored in slices with a turn for the caller between them.
// The input's bytes are put where a slice ends inside the long value, so that an escape or a
// comma falls across the edge: the record must be what the whole line gives in one piece.
void checkSlicedValues(const std::string &text)
{
    const std::size_t before = pricelist::ValueSliceBytes - text.size() / 2;
    std::string line(before, 'v');
    line += text;
    std::string prepared = line;
    pricelist::prepareLine(prepared);
    PriceRecord whole;
    pricelist::parsePriceLine(prepared, whole);

    PriceRecord sliced;
    std::size_t turns = 0;
    std::size_t lastDone = 0;
    CHECK(pricelist::prepareAndParseLine(line, sliced, [&](std::size_t done) {
        CHECK(done >= lastDone && done <= line.size());
        lastDone = done;
        ++turns;
        return true;
    }));
    CHECK(sliced.fields == whole.fields);
    if (turns > 0) {
        PriceRecord stopped;
        CHECK(!pricelist::prepareAndParseLine(line, stopped, [](std::size_t) { return false; }));
    }
}

// prepareLine and replaceAll also take text that never came through the reader.
void checkTextFunctions(const std::string &file)
{
    std::string prepared = file;
    pricelist::prepareLine(prepared);
    CHECK(!contains(prepared, '\n'));
    PriceRecord record;
    pricelist::parsePriceLine(prepared, record);
    const Fields expected = expectedFields(file);
    for (std::size_t field = 0; field < PriceRecord::FieldCount; ++field)
        CHECK(record[field] == expected[field]);
    // Line feeds inside: the one-pass parser must prepare such a text first.
    PriceRecord fastRecord;
    pricelist::prepareAndParseLine(file, fastRecord);
    CHECK(fastRecord.fields == record.fields);

    // The first bytes give a pattern and its replacement, the rest is the text.
    const std::size_t fromSize = std::min<std::size_t>(file.size(), 3);
    const std::size_t toSize = std::min<std::size_t>(file.size() - fromSize, 4);
    const std::string_view from = std::string_view(file).substr(0, fromSize);
    const std::string_view to = std::string_view(file).substr(fromSize, toSize);
    std::string text = file.substr(fromSize + toSize);
    const std::string want = replacedEverywhere(text, from, to);
    pricelist::replaceAll(text, from, to);
    CHECK(text == want);
}

// ---- The loader --------------------------------------------------------------------------

// The plain table whose "file" is the fuzz input, read through the chosen buffer size; shown
// a line a turn (PlainTableHost) or all that was read at every turn (WorkerTableHost).
template<typename Host>
class MemoryFileHostOf final : public Host
{
public:
    MemoryFileHostOf(std::string file, std::size_t bufferSize) : m_file(std::move(file)), m_bufferSize(bufferSize)
    {
        this->keepStatusHistory = false;
    }

    std::unique_ptr<pricelist::LineSource> openPriceList(const std::string &) override
    {
        return std::make_unique<pricelist::TextLineReader>(std::make_unique<pricelist::MemoryByteSource>(m_file),
                                                           m_bufferSize);
    }

private:
    std::string m_file;
    std::size_t m_bufferSize;
};
using MemoryFileHost = MemoryFileHostOf<pricelist::PlainTableHost>;

// The table the loader must leave: the caption row if the first line names something, then
// one row for each later line that does, with the euro suffix on its non-empty prices.
struct ExpectedTable
{
    std::vector<std::array<std::string, ColumnCount>> rows;
    std::vector<const ExpectedLine *> sources; // the line each row comes from
};

ExpectedTable expectedTable(const std::vector<ExpectedLine> &lines)
{
    ExpectedTable table;
    table.rows.resize(1);
    table.sources.resize(1, nullptr);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const Fields &fields = lines[index].fields;
        if (fields[0].empty())
            continue;
        std::array<std::string, ColumnCount> row;
        for (int column = 0; column < ColumnCount; ++column) {
            std::string text = fields[FieldOfColumn[static_cast<std::size_t>(column)]];
            if (index > 0 && column >= FirstPriceColumn && !text.empty())
                text.append(EuroSuffix);
            row[static_cast<std::size_t>(column)] = std::move(text);
        }
        if (index == 0) {
            table.rows[0] = std::move(row);
            table.sources[0] = &lines[0];
        } else {
            table.rows.push_back(std::move(row));
            table.sources.push_back(&lines[index]);
        }
    }
    return table;
}

void checkLoadedTable(const pricelist::PlainTableHost &host, const pricelist::LoadOutcome &outcome,
                      const std::vector<ExpectedLine> &lines, const ExpectedTable &expected)
{
    CHECK(outcome.result == pricelist::LoadResult::Loaded);
    CHECK(outcome.linesRead == static_cast<long long>(lines.size()));
    const long long articles = static_cast<long long>(expected.rows.size()) - 1;
    CHECK(outcome.articles == articles);

    const int rowCount = host.table.rowCount();
    CHECK(rowCount >= pricelist::StartRowCount);
    CHECK(rowCount == std::max<long long>(pricelist::StartRowCount, articles + 1));

    // Every article has its row, named, from row 1 on, without gaps.
    long long namedDataRows = 0;
    for (int row = 1; row < rowCount; ++row)
        namedDataRows += !host.table.cell(0, row).empty();
    CHECK(namedDataRows == outcome.articles);

    std::array<int, ColumnCount> fittedWidths = grid::StartColumnWidths;
    // Rows past the count must be empty too: nothing is stored beyond the last article.
    for (int row = 0; row < rowCount + 3; ++row) {
        const auto index = static_cast<std::size_t>(row);
        const bool filledRow = index < expected.rows.size() && expected.sources[index] != nullptr;
        for (int column = 0; column < ColumnCount; ++column) {
            const std::string_view cell = host.table.cell(column, row);
            CHECK(cell == (filledRow ? std::string_view(expected.rows[index][static_cast<std::size_t>(column)]) : ""));
            CHECK(!contains(cell, '\r') && !contains(cell, '\n') && !contains(cell, '\x1A'));
            checkScreenText(cell);
            if (row > 0 && column == 0)
                CHECK(filledRow == !cell.empty()); // an article row always names its article

            // Cell texts come from their line of the file; only the price suffix is the loader's own.
            std::string_view data = cell;
            if (row > 0 && column >= FirstPriceColumn && !cell.empty()) {
                CHECK(cell.size() > EuroSuffix.size() && cell.substr(cell.size() - EuroSuffix.size()) == EuroSuffix);
                data.remove_suffix(EuroSuffix.size());
            }
            if (!data.empty()) {
                CHECK(filledRow);
                const ExpectedLine &source = *expected.sources[index];
                CHECK(source.resolved.find(data) != std::string::npos
                      || source.resolvedShortened.find(data) != std::string::npos);
            }

            if (column < FittedColumnCount) {
                const long long needed = std::min<long long>(
                    PlainTableByteWidth * static_cast<long long>(cell.size()) + 2 * grid::CellTextInset,
                    grid::MaxColumnWidth);
                int &fitted = fittedWidths[static_cast<std::size_t>(column)];
                fitted = std::max(fitted, static_cast<int>(needed));
            }
        }
    }
    for (int column = 0; column < ColumnCount; ++column) {
        const int width = host.columnWidths[static_cast<std::size_t>(column)];
        CHECK(width >= grid::StartColumnWidths[static_cast<std::size_t>(column)]);
        CHECK(width <= std::max(grid::MaxColumnWidth, grid::StartColumnWidths[static_cast<std::size_t>(column)]));
        CHECK(width == fittedWidths[static_cast<std::size_t>(column)]);
    }

    CHECK(host.statusText == pricelist::messages::LoadedStatus);
    CHECK(!host.messages.empty() && host.messages.back() == pricelist::messages::loadedText(articles));
}

// The rows a text matches, by folding every cell whole and looking with std::string::find.
std::vector<int> plainlyMatchingRows(const pricelist::PriceTable &table, const std::string &needle)
{
    std::vector<int> rows;
    const std::string folded = pricelist::foldForMatching(needle);
    if (folded.empty())
        return rows;
    for (int row = 1; row < table.rowCount(); ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            if (pricelist::foldForMatching(table.cell(column, row)).find(folded) != std::string::npos) {
                rows.push_back(row);
                break;
            }
        }
    }
    return rows;
}

// Whether a sorted column's rows stand in the order the sort keys give, compared whole.
int compareForSort(const pricelist::PriceTable &table, int column, int a, int b)
{
    const std::string_view x = table.cell(column, a);
    const std::string_view y = table.cell(column, b);
    if (x.empty() || y.empty())
        return static_cast<int>(x.empty()) - static_cast<int>(y.empty());
    if (column >= FirstPriceColumn) {
        const bool p = pricelist::priceAmount(x).has_value();
        const bool q = pricelist::priceAmount(y).has_value();
        if (p && q)
            return pricelist::compareAmounts(x, y);
        if (p || q)
            return p ? -1 : 1;
    }
    return pricelist::textSortKey(x).compare(pricelist::textSortKey(y));
}

// Lines a copy of these rows has: the captions and every row with a name, an article; the
// empty row of a list without any is not. Nothing without captions and articles; a compared
// grid always has the captions of its two added columns.
long copiedLineCount(const pricelist::PriceTable &table, const std::vector<int> &rows, bool compared = false)
{
    long articles = 0;
    bool captions = compared;
    for (const int row : rows)
        articles += row > 0 && !table.cell(0, row).empty() ? 1 : 0;
    for (int column = 0; column < ColumnCount; ++column)
        captions = captions || !table.cell(column, 0).empty();
    return articles == 0 && !captions ? 0 : articles + 1;
}

// Find, sort and copy on the loaded table against plain reference workings.
void checkFindSortCopy(const pricelist::PriceTable &table, const std::string &file)
{
    const int dataRows = std::max(table.rowCount() - 1, 0);
    // Texts to look for: pieces of the file itself, so that they are found now and then.
    std::vector<std::string> needles = {"\x80", "e", std::string(1, '\0')};
    for (std::size_t at = 0; at + 1 < file.size() && needles.size() < 8; at += 1 + file.size() / 5)
        needles.push_back(file.substr(at, 1 + static_cast<unsigned char>(file[at]) % 6));
    for (const std::string &needle : needles) {
        const pricelist::TextMatcher matcher(needle);
        const std::vector<int> expected = plainlyMatchingRows(table, needle);
        CHECK(pricelist::matchingRows(table, matcher) == expected);
        for (int row = 0; row <= table.rowCount(); ++row)
            CHECK(matcher.matchesRow(table, row) == std::binary_search(expected.begin(), expected.end(), row));
        bool wrapped = true;
        const int first = pricelist::findShownRow(table, pricelist::RowOrder(), matcher, 0, true, wrapped);
        CHECK(first == (expected.empty() ? -1 : expected.front() - 1) && !wrapped);
        const int last = pricelist::findShownRow(table, pricelist::RowOrder(), matcher, dataRows - 1, false, wrapped);
        CHECK(last == (expected.empty() ? -1 : expected.back() - 1) && !wrapped);
        const pricelist::RowOrder fileOrder;
        for (const int from : {0, dataRows / 2, dataRows - 1}) {
            for (const bool forward : {true, false}) {
                bool wrappedAmong = false;
                CHECK(pricelist::findShownRow(table, fileOrder, matcher, from, forward, wrapped)
                      == pricelist::findShownRowAmong(table, fileOrder, expected, from, forward, wrappedAmong));
                CHECK(wrapped == wrappedAmong);
            }
        }
    }

    for (int column = 0; column < ColumnCount; ++column) {
        const pricelist::ColumnSort sort(table, column);
        const std::vector<int> ascending = sort.rows(pricelist::SortDirection::Ascending);
        const std::vector<int> descending = sort.rows(pricelist::SortDirection::Descending);
        CHECK(static_cast<int>(ascending.size()) == dataRows && static_cast<int>(descending.size()) == dataRows);
        std::vector<int> seen = ascending;
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < dataRows; ++i)
            CHECK(seen[static_cast<std::size_t>(i)] == i + 1);
        for (std::size_t i = 1; i < ascending.size(); ++i) {
            const int order = compareForSort(table, column, ascending[i - 1], ascending[i]);
            CHECK(order < 0 || (order == 0 && ascending[i - 1] < ascending[i]));
        }
        // Descending: the exact reverse, ties in file order, empty cells last.
        for (std::size_t i = 1; i < descending.size(); ++i) {
            const int previous = descending[i - 1];
            const bool bothFilled = !table.cell(column, previous).empty() && !table.cell(column, descending[i]).empty();
            const int order = bothFilled ? -compareForSort(table, column, previous, descending[i])
                                         : compareForSort(table, column, previous, descending[i]);
            CHECK(order < 0 || (order == 0 && previous < descending[i]));
        }
    }

    std::vector<int> all(static_cast<std::size_t>(dataRows));
    for (int i = 0; i < dataRows; ++i)
        all[static_cast<std::size_t>(i)] = i + 1;
    const std::string copied = pricelist::copiedText(table, all);
    const long lines = copiedLineCount(table, all);
    CHECK(std::count(copied.begin(), copied.end(), '\n') == lines);
    CHECK(std::count(copied.begin(), copied.end(), '\t') == lines * (ColumnCount - 1));
}

// ---- Comparing with an older list --------------------------------------------------------

// Unsigned whole numbers as digit strings without leading zeros ("" is 0).
std::string withoutLeadingZeros(std::string digits)
{
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return digits;
}

int compareDigits(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string addDigits(const std::string &a, const std::string &b)
{
    std::string sum;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        const int x = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
        const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        sum.insert(sum.begin(), static_cast<char>('0' + (x + y + carry) % 10));
        carry = (x + y + carry) / 10;
    }
    return withoutLeadingZeros(sum);
}

// a - b for a >= b.
std::string subtractDigits(const std::string &a, const std::string &b)
{
    std::string difference = a;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::size_t at = a.size() - 1 - i;
        int digit = a[at] - '0' - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = digit < 0;
        difference[at] = static_cast<char>('0' + digit + (borrow ? 10 : 0));
    }
    return withoutLeadingZeros(difference);
}

// The quotient, and the remainder in `remainder`.
std::string divideDigits(const std::string &dividend, const std::string &divisor, std::string &remainder)
{
    std::string quotient;
    remainder.clear();
    for (const char digit : dividend) {
        remainder = withoutLeadingZeros(remainder + digit);
        int times = 0;
        while (compareDigits(remainder, divisor) >= 0) {
            remainder = subtractDigits(remainder, divisor);
            ++times;
        }
        quotient.push_back(static_cast<char>('0' + times));
    }
    return withoutLeadingZeros(quotient);
}

struct PlainAmount
{
    bool negative = false;
    std::string digits; // all of them, the decimal places last, trailing zeros of those dropped
    std::size_t places = 0;
};

PlainAmount plainAmount(std::string_view cell)
{
    std::string whole;
    std::string fraction;
    bool afterComma = false;
    PlainAmount amount;
    for (const char c : cell) {
        if (c == '-')
            amount.negative = true;
        else if (c == ',')
            afterComma = true;
        else if (c >= '0' && c <= '9')
            (afterComma ? fraction : whole).push_back(c);
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    amount.digits = withoutLeadingZeros(whole + fraction);
    amount.places = amount.digits.empty() ? 0 : fraction.size();
    return amount;
}

// The percent's tenths as a digit string with its sign, "" for none, "0" for one that rounds to 0.
std::string plainPercent(std::string_view newer, std::string_view older)
{
    if (!pricelist::priceAmount(newer) || !pricelist::priceAmount(older))
        return "";
    PlainAmount n = plainAmount(newer);
    PlainAmount o = plainAmount(older);
    if (o.digits.empty())
        return "";
    const std::size_t places = std::max(n.places, o.places);
    if (!n.digits.empty())
        n.digits.append(places - n.places, '0');
    o.digits.append(places - o.places, '0');
    if (n.digits.size() > 15 || o.digits.size() > 15)
        return "";
    // new - old with its sign
    const bool newNegative = n.negative && !n.digits.empty();
    std::string difference;
    bool negative = false;
    if (newNegative != o.negative) {
        difference = addDigits(n.digits, o.digits);
        negative = newNegative;
    } else if (compareDigits(n.digits, o.digits) >= 0) {
        difference = subtractDigits(n.digits, o.digits);
        negative = newNegative;
    } else {
        difference = subtractDigits(o.digits, n.digits);
        negative = !newNegative;
    }
    std::string remainder;
    std::string tenths = divideDigits(withoutLeadingZeros(difference + "000"), o.digits, remainder);
    if (compareDigits(addDigits(remainder, remainder), o.digits) >= 0)
        tenths = addDigits(tenths, "1");
    if (tenths.empty())
        return "0";
    return (negative ? "-" : "+") + tenths;
}

std::string plainPercentText(const std::string &tenths)
{
    const std::string digits = tenths.substr(1);
    const std::string whole = digits.size() > 1 ? digits.substr(0, digits.size() - 1) : "0";
    return tenths.substr(0, 1) + whole + "," + digits.back() + " %";
}

struct PlainChange
{
    std::string change;
    std::string previous;
    int olderRow = 0;
    int category = 0; // 0 none, 1 new, 2 gone, 3 dearer, 4 cheaper, 5 otherwise
    std::string tenths; // of a dearer or cheaper row
};

std::vector<PlainChange> plainComparison(const pricelist::PriceTable &newer, const pricelist::PriceTable &older,
                                         std::vector<int> &removed)
{
    using Key = std::pair<bool, std::string>;
    const auto keyOf = [](const pricelist::PriceTable &table, int row) {
        const std::string_view number = table.cell(1, row);
        return number.empty() ? Key{true, std::string(table.cell(0, row))} : Key{false, std::string(number)};
    };
    std::map<Key, std::deque<int>> olderRows;
    for (int row = 1; row < older.rowCount(); ++row) {
        if (!older.cell(0, row).empty())
            olderRows[keyOf(older, row)].push_back(row);
    }
    std::vector<bool> paired(static_cast<std::size_t>(std::max(older.rowCount(), 1)), false);
    std::vector<PlainChange> rows(static_cast<std::size_t>(std::max(newer.rowCount(), 1)));
    for (int row = 1; row < newer.rowCount(); ++row) {
        PlainChange &change = rows[static_cast<std::size_t>(row)];
        if (newer.cell(0, row).empty())
            continue;
        std::deque<int> &candidates = olderRows[keyOf(newer, row)];
        if (candidates.empty()) {
            change.change = "neu";
            change.category = 1;
            continue;
        }
        const int old = candidates.front();
        candidates.pop_front();
        paired[static_cast<std::size_t>(old)] = true;
        change.olderRow = old;
        if (newer.cell(4, row) != older.cell(4, old)) {
            change.previous = older.cell(4, old);
            const std::string tenths = plainPercent(newer.cell(4, row), older.cell(4, old));
            if (tenths.empty() || tenths == "0") {
                change.change = "Preis";
                change.category = 5;
            } else {
                change.change = plainPercentText(tenths);
                change.category = tenths[0] == '+' ? 3 : 4;
                change.tenths = tenths;
            }
        } else if (newer.cell(5, row) != older.cell(5, old)) {
            change.previous = older.cell(5, old);
            const std::string tenths = plainPercent(newer.cell(5, row), older.cell(5, old));
            change.change = tenths.empty() || tenths == "0" ? "VK" : "VK " + plainPercentText(tenths);
            change.category = 5;
        } else if (newer.cell(0, row) != older.cell(0, old) || newer.cell(2, row) != older.cell(2, old)
                   || newer.cell(3, row) != older.cell(3, old)) {
            change.change = "Text";
            change.category = 5;
        }
    }
    for (int row = 1; row < older.rowCount(); ++row) {
        if (!paired[static_cast<std::size_t>(row)] && !older.cell(0, row).empty()) {
            removed.push_back(row);
            PlainChange change;
            change.change = "entfallen";
            change.olderRow = row;
            change.category = 2;
            rows.push_back(change);
        }
    }
    return rows;
}

long long tenthsValue(const std::string &tenths)
{
    return std::stoll(tenths); // at most 19 digits
}

void checkComparison(pricelist::PriceTable &newer, const pricelist::PriceTable &older)
{
    std::vector<int> removed;
    const std::vector<PlainChange> expected = plainComparison(newer, older, removed);
    const std::optional<pricelist::PriceComparison> compared = pricelist::PriceComparison::compare(newer, older);
    CHECK(compared.has_value());
    const pricelist::PriceComparison &comparison = *compared;
    CHECK(comparison.rowCount() == static_cast<int>(expected.size()));
    CHECK(comparison.newerRowCount() == std::max(newer.rowCount(), 1));
    CHECK(comparison.removedRows() == removed);
    std::array<long long, 6> counts{};
    std::vector<int> changed;
    for (int row = 1; row < comparison.rowCount(); ++row) {
        const PlainChange &want = expected[static_cast<std::size_t>(row)];
        CHECK(comparison.changeText(row) == want.change);
        CHECK(comparison.previousPrice(row) == want.previous);
        CHECK(comparison.olderRow(row) == want.olderRow);
        ++counts[static_cast<std::size_t>(want.category)];
        const pricelist::ChangeMark mark = comparison.mark(row);
        CHECK((mark == pricelist::ChangeMark::Rise) == (want.category == 3));
        CHECK((mark == pricelist::ChangeMark::Fall) == (want.category == 4));
        CHECK((mark == pricelist::ChangeMark::Removed) == (want.category == 2));
        CHECK((mark == pricelist::ChangeMark::None) == want.change.empty());
        if (!want.change.empty())
            changed.push_back(row);
    }
    const pricelist::ChangeCounts &got = comparison.counts();
    CHECK(got.added == counts[1] && got.removed == counts[2] && got.dearer == counts[3] && got.cheaper == counts[4]
          && got.otherwise == counts[5]);
    CHECK(comparison.changedRows() == changed);

    // "Änderung" sorted: percentages by value, then the other texts in German order, then empty
    // cells; ties in grid row order, in both directions.
    const pricelist::ChangeSort sort(comparison);
    for (const bool descending : {false, true}) {
        std::vector<int> want;
        for (int row = 1; row < comparison.rowCount(); ++row)
            want.push_back(row);
        std::stable_sort(want.begin(), want.end(), [&](int a, int b) {
            const PlainChange &x = expected[static_cast<std::size_t>(a)];
            const PlainChange &y = expected[static_cast<std::size_t>(b)];
            const auto group = [](const PlainChange &c) { return c.change.empty() ? 2 : (c.tenths.empty() ? 1 : 0); };
            if (group(x) != group(y))
                return group(x) < group(y);
            if (group(x) == 0)
                return descending ? tenthsValue(x.tenths) > tenthsValue(y.tenths) : tenthsValue(x.tenths) < tenthsValue(y.tenths);
            if (group(x) == 1)
                return pricelist::textSortKey(x.change) < pricelist::textSortKey(y.change);
            return false;
        });
        CHECK(sort.rows(descending ? pricelist::SortDirection::Descending : pricelist::SortDirection::Ascending) == want);
    }
    // "Vorher" sorts as a price column.
    const std::vector<int> byPrevious = pricelist::previousPriceSort(comparison).rows(pricelist::SortDirection::Ascending);
    CHECK(static_cast<int>(byPrevious.size()) == comparison.rowCount() - 1);
    for (std::size_t i = 1; i < byPrevious.size(); ++i) {
        const int order = compareForSort(comparison.addedColumns(), pricelist::PriceComparison::PreviousPriceField,
                                         byPrevious[i - 1], byPrevious[i]);
        CHECK(order < 0 || (order == 0 && byPrevious[i - 1] < byPrevious[i]));
    }

    // The row sets the shown order is made of, against plain lookups.
    const std::vector<int> byChange = sort.rows(pricelist::SortDirection::Descending);
    const std::vector<int> kept = pricelist::orderedRowsAmong(byChange, changed);
    std::vector<int> wantKept;
    for (const int row : byChange) {
        if (std::find(changed.begin(), changed.end(), row) != changed.end())
            wantKept.push_back(row);
    }
    CHECK(kept == wantKept);
    const std::vector<int> matches = pricelist::matchingRows(comparison.addedColumns(), pricelist::TextMatcher("e"));
    std::vector<int> wantMatches;
    for (int row = 1; row < comparison.rowCount(); ++row) {
        if (pricelist::foldForMatching(comparison.changeText(row)).find('e') != std::string::npos
            || pricelist::foldForMatching(comparison.previousPrice(row)).find('e') != std::string::npos)
            wantMatches.push_back(row);
    }
    CHECK(matches == wantMatches);
    const std::vector<int> both = pricelist::rowsInBoth(changed, matches);
    const std::vector<int> either = pricelist::rowsInEither(changed, matches);
    for (int row = 0; row <= comparison.rowCount(); ++row) {
        const bool inChanged = std::find(changed.begin(), changed.end(), row) != changed.end();
        const bool inMatches = std::find(matches.begin(), matches.end(), row) != matches.end();
        CHECK(std::count(both.begin(), both.end(), row) == (inChanged && inMatches ? 1 : 0));
        CHECK(std::count(either.begin(), either.end(), row) == (inChanged || inMatches ? 1 : 0));
    }
    CHECK(std::is_sorted(both.begin(), both.end()) && std::is_sorted(either.begin(), either.end()));

    // The gone articles behind the newer rows, and the copied text of all eight columns.
    const int newerRowCount = newer.rowCount();
    pricelist::appendRemovedRows(newer, older, comparison);
    CHECK(newer.rowCount() == std::max(comparison.rowCount(), newerRowCount));
    for (std::size_t k = 0; k < removed.size(); ++k) {
        for (int column = 0; column < ColumnCount; ++column)
            CHECK(newer.cell(column, comparison.newerRowCount() + static_cast<int>(k)) == older.cell(column, removed[k]));
    }
    const std::string copied = pricelist::copiedText(newer, comparison, byChange);
    const long lines = copiedLineCount(newer, byChange, true);
    CHECK(std::count(copied.begin(), copied.end(), '\n') == lines);
    CHECK(std::count(copied.begin(), copied.end(), '\t') == lines * (pricelist::ComparedColumnCount - 1));
    newer.setRowCount(newerRowCount);
}

// The newer list loaded plainly, and what it is compared with.
void checkComparisons(const std::string &file, std::size_t bufferSize)
{
    const std::size_t end = file.find('\x1A');
    std::string olderFile;
    if (end != std::string::npos) {
        olderFile = file.substr(end + 1);
    } else {
        std::vector<std::string> lines = referenceLines(file);
        std::reverse(lines.begin(), lines.end());
        for (const std::string &line : lines)
            olderFile.append(line).push_back('\n');
    }
    MemoryFileHost newer(file, bufferSize);
    MemoryFileHost older(olderFile, bufferSize);
    newer.dialogAnswers.push_back(pricelist::ChosenFile{"neu.txt", "neu.txt"});
    older.dialogAnswers.push_back(pricelist::ChosenFile{"alt.txt", "alt.txt"});
    PriceRecord record;
    pricelist::PriceListLoader newerLoader(newer, record);
    pricelist::PriceListLoader olderLoader(older, record);
    CHECK(newer.load(newerLoader).result == pricelist::LoadResult::Loaded);
    CHECK(older.load(olderLoader).result == pricelist::LoadResult::Loaded);
    checkComparison(newer.table, older.table);
    checkComparison(older.table, newer.table);

    // A list compared with itself has no change.
    const std::optional<pricelist::PriceComparison> same = pricelist::PriceComparison::compare(newer.table, newer.table);
    CHECK(same && same->changedRows().empty() && same->removedRows().empty());
}

void checkLoader(const std::string &file, std::size_t bufferSize, const std::vector<ExpectedLine> &lines)
{
    MemoryFileHost host(file, bufferSize);
    // A window's second load of the same file must not be disturbed by what the first one left.
    host.dialogAnswers.push_back(pricelist::ChosenFile{"fuzz.txt", "fuzz.txt"});
    host.dialogAnswers.push_back(pricelist::ChosenFile{"fuzz.txt", "fuzz.txt"});
    const ExpectedTable expected = expectedTable(lines);

    PriceRecord record;
    pricelist::PriceListLoader loader(host, record);
    for (int load = 1; load <= 2; ++load) {
        const long long pumpsBefore = host.pumps;
        const pricelist::LoadOutcome outcome = host.load(loader);
        checkLoadedTable(host, outcome, lines, expected);
        // A turn of the window's events before each line shows, and one after the last.
        CHECK(host.pumps - pumpsBefore == static_cast<long long>(lines.size()) + 1);
        CHECK(host.messages.size() == static_cast<std::size_t>(load));
    }
    checkFindSortCopy(host.table, file);
    // The dialog has no more answers: cancelling leaves the table as it is.
    const int rowCount = host.table.rowCount();
    CHECK(host.load(loader).result == pricelist::LoadResult::Cancelled);
    CHECK(host.table.rowCount() == rowCount);
}

// The load on a thread of its own leaves the same table as the reference, whether it runs
// freely, in halves or a line a turn, and a second load over the first is not disturbed by it.
void checkLoaderOnWorker(const std::string &file, std::size_t bufferSize, const std::vector<ExpectedLine> &lines,
                         bool linePerTurn, bool inHalves)
{
    MemoryFileHostOf<pricelist::WorkerTableHost> host(file, bufferSize);
    host.oneLinePerTurn = linePerTurn;
    // Read in halves side by side whenever the input has a line feed behind its middle.
    host.halvesFromBytes = inHalves ? 1 : std::numeric_limits<std::size_t>::max();
    host.dialogAnswers.push_back(pricelist::ChosenFile{"fuzz.txt", "fuzz.txt"});
    host.dialogAnswers.push_back(pricelist::ChosenFile{"fuzz.txt", "fuzz.txt"});
    const ExpectedTable expected = expectedTable(lines);
    PriceRecord record;
    pricelist::PriceListLoader loader(host, record);
    for (int load = 1; load <= 2; ++load) {
        const pricelist::LoadOutcome outcome = host.load(loader);
        checkLoadedTable(host, outcome, lines, expected);
        CHECK(host.messages.size() == static_cast<std::size_t>(load));
        // Rows were told to the window in file order, none twice.
        int next = 0;
        for (const auto &[first, last] : host.writtenRanges) {
            CHECK(first <= next && last >= first);
            next = last + 1;
        }
        host.writtenRanges.clear();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t bufferSize = bufferSizeFor(data[0]);
    const std::string file(reinterpret_cast<const char *>(data) + 1, size - 1);

    const std::vector<ExpectedLine> lines = expectedLinesOf(file);
    for (const std::size_t readerBuffer : {bufferSize, LargeBufferSize}) {
        const std::vector<std::string> read = readAllLines(file, readerBuffer);
        CHECK(read.size() == lines.size());
        for (std::size_t index = 0; index < read.size(); ++index) {
            CHECK(read[index] == lines[index].text);
            CHECK(!contains(read[index], '\r') && !contains(read[index], '\n') && !contains(read[index], '\x1A'));
        }
    }

    checkLineFormat(lines);
    for (const std::size_t readerBuffer : {bufferSize, LargeBufferSize})
        checkCutLines(file, readerBuffer, lines);
    // Costs a megabyte a run: one input in sixteen.
    if (data[0] % 16 == 0 && !lines.empty())
        checkSlicedValues(lines.front().text);
    checkTextFunctions(file);
    checkLoader(file, bufferSize, lines);
    checkLoaderOnWorker(file, bufferSize, lines, data[0] & 1, data[0] & 2);
    checkComparisons(file, bufferSize);
    return 0;
}
