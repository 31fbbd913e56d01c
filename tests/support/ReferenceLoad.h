#pragma once

#include "pricelist/table/GridColumns.h"

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// What a load must leave in the grid, worked out the plain way from the file's bytes: the
// lines as the format writes them down, each split by the reference reading of a line. The
// loader's tests and the fuzzer hold every way of loading (free running, in halves, a line a
// turn) against it.
namespace pricelist::test {

// The lines of a file: nothing from the first 0x1A on, carriage returns gone wherever they
// stand, a line ends at its line feed, and a last line without one counts if anything is left.
std::vector<std::string> referenceLines(std::string_view file);

struct ReferenceLoad
{
    // The grid's rows: the caption row (empty if the first line names no article), then one
    // row for each later line that does, prices with the euro suffix.
    std::vector<std::array<std::string, ColumnCount>> rows;
    long long linesRead = 0; // the line that would have needed a row too many is not counted
    bool tooManyRows = false;

    long long articles() const { return static_cast<long long>(rows.size()) - 1; }
};

// The load of `file` into a grid of at most `maxRowCount` rows, caption row included.
ReferenceLoad referenceLoad(std::string_view file, int maxRowCount = std::numeric_limits<int>::max());

} // namespace pricelist::test
