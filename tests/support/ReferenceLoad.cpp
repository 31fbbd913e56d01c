/*
 * Works out the rows a load must give by reading the file byte by byte into lines, then each line
 * through prepareLine() and parsePriceLine(). Row 0 is set aside for the captions before the first
 * line is read.
 */
#include "ReferenceLoad.h"

#include "ReferenceLineFormat.h"

#include "pricelist/read/PriceRecord.h"

namespace pricelist::test {

std::vector<std::string> referenceLines(std::string_view file)
{
    file = file.substr(0, file.find('\x1A'));
    std::vector<std::string> lines;
    std::string current;
    for (const char byte : file) {
        if (byte == '\r')
            continue;
        if (byte == '\n') {
            lines.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(byte);
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

ReferenceLoad referenceLoad(std::string_view file, int maxRowCount)
{
    ReferenceLoad load;
    load.rows.resize(1);
    PriceRecord record;
    for (std::string line : referenceLines(file)) {
        prepareLine(line);
        parsePriceLine(line, record);
        // Told by lines read, not by rows: if the first line names no article, row 0 stays empty
        // and the second line is an ordinary article.
        const bool captionLine = load.linesRead == 0;
        if (!record[FieldOfColumn[NameColumn]].empty()) {
            // With maxRowCount 3 the caption row and two articles fit; a third sets tooManyRows
            // and leaves before its line is counted.
            if (!captionLine && static_cast<long long>(load.rows.size()) >= maxRowCount) {
                load.tooManyRows = true;
                break;
            }
            std::array<std::string, ColumnCount> row;
            for (int column = 0; column < ColumnCount; ++column) {
                std::string text = record[FieldOfColumn[static_cast<std::size_t>(column)]];
                if (!captionLine && column >= FirstPriceColumn && !text.empty())
                    text.append(EuroSuffix);
                row[static_cast<std::size_t>(column)] = std::move(text);
            }
            if (captionLine)
                load.rows[0] = std::move(row);
            else
                load.rows.push_back(std::move(row));
        }
        ++load.linesRead;
    }
    return load;
}

} // namespace pricelist::test
