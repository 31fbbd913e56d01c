#include "pricelist/PriceTable.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(PriceTable, KeepsCellsWrittenBeyondTheRowCount)
{
    pricelist::PriceTable table;
    table.setRowCount(2);
    table.setRow(5, {"a", "", "c", "dd", "", "f"});
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.cell(0, 5), "a");
    EXPECT_EQ(table.cell(1, 5), "");
    EXPECT_EQ(table.cell(3, 5), "dd");
    EXPECT_EQ(table.cell(5, 5), "f");
    EXPECT_EQ(table.cell(0, 4), "");
    EXPECT_EQ(table.cell(0, 99), "");
    EXPECT_EQ(table.cell(6, 5), "");
}

TEST(PriceTable, OverwritesOneCellAndKeepsTheOthers)
{
    pricelist::PriceTable table;
    table.setRow(0, {"a", "b", "c", "d", "e", "f"});
    table.setCell(2, 0, "longer text");
    table.setCell(0, 0, "");
    table.setCell(5, 0, std::string(1000, 'z'));
    EXPECT_EQ(table.cell(0, 0), "");
    EXPECT_EQ(table.cell(1, 0), "b");
    EXPECT_EQ(table.cell(2, 0), "longer text");
    EXPECT_EQ(table.cell(4, 0), "e");
    EXPECT_EQ(table.cell(5, 0), std::string(1000, 'z'));
}

TEST(PriceTable, ClearingEmptiesCellsAndKeepsTheRowCount)
{
    pricelist::PriceTable table;
    table.setRowCount(7);
    table.setRow(3, {"a", "b", "c", "d", "e", "f"});
    table.clearCells();
    EXPECT_EQ(table.cell(0, 3), "");
    EXPECT_EQ(table.rowCount(), 7);
}

// A load writes rows on its own thread while the window reads those it was told of: every row
// below the count handed over reads whole, across new blocks and new pages of row places.
TEST(PriceTable, ReadsRowsHandedOverWhileMoreAreWritten)
{
    pricelist::PriceTable table;
    constexpr int Rows = 600000; // more than one page of row places
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int row = 0; row < Rows; ++row) {
            const std::string number = std::to_string(row);
            table.setRow(row, {number, "b", row % 1000 ? "" : std::string(100000, 'x'), "d", number, "f"});
            written.store(row + 1, std::memory_order_release);
        }
    });
    int mismatches = 0;
    for (int seen = 0; seen < Rows;) {
        const int now = written.load(std::memory_order_acquire);
        for (int row = seen; row < now; ++row)
            mismatches += table.cell(0, row) != std::to_string(row) || table.cell(4, row) != table.cell(0, row)
                          || table.cell(5, row) != "f";
        // An earlier row again: its place must not have moved meanwhile.
        if (now > 0)
            mismatches += table.cell(0, now / 2) != std::to_string(now / 2);
        seen = now;
    }
    writer.join();
    EXPECT_EQ(mismatches, 0);
}

// Blocks provided ahead by another thread are used as they come, and the table maps its own
// when none is ready; rows read back the same either way.
TEST(PriceTable, TakesItsBlocksFromTheSupplyWhenOneIsReady)
{
    pricelist::PriceTable table;
    int asked = 0;
    int given = 0;
    table.setBlockSupply([&]() -> std::optional<pricelist::PriceTable::Block> {
        if (++asked % 2 == 0)
            return std::nullopt;
        ++given;
        pricelist::PriceTable::Block block(pricelist::PriceTable::BlockSize);
        block.touch();
        return block;
    });
    const std::string text(1000, 'x');
    constexpr int Rows = 10000; // about five blocks
    for (int row = 0; row < Rows; ++row)
        table.setRow(row, {std::to_string(row), text, "", "", "", ""});
    table.setBlockSupply({});
    EXPECT_GE(asked, 4);
    EXPECT_GE(given, 2);
    EXPECT_EQ(table.bytesReserved() % pricelist::PriceTable::BlockSize, 0u);
    for (int row = 0; row < Rows; ++row) {
        ASSERT_EQ(table.cell(0, row), std::to_string(row));
        ASSERT_EQ(table.cell(1, row), text);
    }
}

// Rows lie back to back in blocks of memory; a row that does not fit in what is left of a
// block starts a new one, and a row larger than a quarter block gets one of its own. Every
// row must read back as written whichever way it was placed.
struct ArenaCase
{
    const char *name;
    int rows;
    std::size_t cellBytes;
};

void PrintTo(const ArenaCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

class GrowingTable : public testing::TestWithParam<ArenaCase>
{
};

TEST_P(GrowingTable, ReadsEveryRowBackAsWritten)
{
    const ArenaCase &c = GetParam();
    pricelist::PriceTable table;
    const auto textOf = [&](int row, int column) {
        return std::string(c.cellBytes, static_cast<char>('a' + (row + column) % 26)) + std::to_string(row);
    };
    for (int row = 0; row < c.rows; ++row) {
        std::array<std::string, pricelist::ColumnCount> texts;
        pricelist::RowTexts views;
        for (int column = 0; column < pricelist::ColumnCount; ++column) {
            texts[std::size_t(column)] = textOf(row, column);
            views[std::size_t(column)] = texts[std::size_t(column)];
        }
        table.setRow(row, views);
    }
    for (int row = 0; row < c.rows; ++row) {
        const pricelist::RowTexts whole = table.row(row);
        for (int column = 0; column < pricelist::ColumnCount; ++column) {
            ASSERT_EQ(table.cell(column, row), textOf(row, column)) << "row " << row << ", column " << column;
            ASSERT_EQ(whole[std::size_t(column)], textOf(row, column)) << "row " << row << ", column " << column;
        }
    }
    EXPECT_GE(table.bytesReserved(), std::size_t(c.rows) * pricelist::ColumnCount * c.cellBytes);

    table.clearCells();
    EXPECT_EQ(table.bytesReserved(), 0u);
    EXPECT_EQ(table.cell(0, 0), "");
    EXPECT_EQ(table.row(0), pricelist::RowTexts{});
}

INSTANTIATE_TEST_SUITE_P(
    PriceTable, GrowingTable,
    testing::Values(ArenaCase{"ManySmallRowsOverSeveralBlocks", 60000, 5},
                    ArenaCase{"RowsThatLeaveGapsAtBlockEnds", 40, pricelist::PriceTable::BlockSize / 30},
                    ArenaCase{"RowsLargerThanAQuarterBlock", 6, pricelist::PriceTable::BlockSize / 10},
                    ArenaCase{"RowLargerThanABlock", 2, pricelist::PriceTable::BlockSize}),
    [](const testing::TestParamInfo<ArenaCase> &info) { return std::string(info.param.name); });

TEST(PriceTable, KeepsCellsValidWhenTheirRowIsRewritten)
{
    pricelist::PriceTable table;
    table.setRow(0, {"old", "b", "c", "d", "e", "f"});
    const std::string_view old = table.cell(0, 0);
    table.setCell(0, 0, "new");
    EXPECT_EQ(old, "old");
    EXPECT_EQ(table.cell(0, 0), "new");
    EXPECT_EQ(table.cell(5, 0), "f");
}

// A row of many megabytes is copied in slices with a turn for the caller after each; one
// stopped part way leaves the row as it was.
struct SlicedRowCase
{
    const char *name;
    int stopAtSlice; // 0: never
};

void PrintTo(const SlicedRowCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

class WritingALongRow : public testing::TestWithParam<SlicedRowCase>
{
};

TEST_P(WritingALongRow, GivesTheCallerATurnAfterEverySlice)
{
    const std::string huge(3 * pricelist::PriceTable::CopySliceBytes + 5, 'h');
    const std::string price(2 * pricelist::PriceTable::CopySliceBytes, 'p');
    pricelist::PriceTable table;
    table.setRow(1, {"vorher", "1", "", "", "", ""});
    int turns = 0;
    std::size_t copied = 0;
    // The price's tail is joined on as the cell is stored, not copied onto the value first.
    const bool written = table.setRow(1, {"Name", huge, "kurz", "", price, ""}, {"", "", "", "", " \x80 ", ""},
                                      [&](std::string_view slice) {
        copied += slice.size();
        return ++turns != GetParam().stopAtSlice;
    });
    if (GetParam().stopAtSlice != 0) {
        EXPECT_FALSE(written);
        EXPECT_EQ(turns, GetParam().stopAtSlice);
        EXPECT_EQ(table.cell(0, 1), "vorher");
        EXPECT_EQ(table.cell(1, 1), "1");
        return;
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(turns, 4 + 2);
    EXPECT_EQ(copied, huge.size() + price.size());
    EXPECT_EQ(table.cell(0, 1), "Name");
    EXPECT_EQ(table.cell(1, 1), huge);
    EXPECT_EQ(table.cell(2, 1), "kurz");
    EXPECT_EQ(table.cell(4, 1), price + " \x80 ");
    EXPECT_EQ(table.cell(5, 1), "");
}

INSTANTIATE_TEST_SUITE_P(PriceTable, WritingALongRow,
                         testing::Values(SlicedRowCase{"WholeRow", 0}, SlicedRowCase{"StoppedInsideACell", 2},
                                         SlicedRowCase{"StoppedAtTheLastSlice", 6}),
                         [](const testing::TestParamInfo<SlicedRowCase> &info) { return std::string(info.param.name); });

// The rows of column 2's longest texts, longest first.
std::vector<int> longestRows(const pricelist::PriceTable &table)
{
    std::vector<int> rows;
    for (const pricelist::PriceTable::LongCell &cell : table.longestCells(2))
        rows.push_back(cell.row);
    return rows;
}

TEST(PriceTable, KnowsTheRowsOfEachColumnsLongestTexts)
{
    pricelist::PriceTable table;
    table.setRowCount(10);
    table.setCell(2, 0, std::string(500, 'c')); // the captions are measured anyway
    table.setCell(2, 1, "kurz");
    EXPECT_EQ(longestRows(table), (std::vector<int>{1, -1, -1, -1}));
    table.setCell(2, 2, "etwas laenger");
    table.setCell(2, 3, "etwas laenger"); // a tie keeps the row written first ahead
    table.setCell(2, 4, "x");
    table.setCell(2, 5, std::string(300, 'b'));
    EXPECT_EQ(longestRows(table), (std::vector<int>{5, 2, 3, 1}));
    table.setCell(2, 6, "mittel lang");
    EXPECT_EQ(longestRows(table), (std::vector<int>{5, 2, 3, 6})) << "the shortest kept gives way";
    table.setCell(2, 2, std::string(400, 'a'));
    EXPECT_EQ(longestRows(table), (std::vector<int>{2, 5, 3, 6})) << "a rewritten row is kept once";
    EXPECT_EQ(table.longestCells(2)[0].bytes, 400u);
    EXPECT_EQ(table.longestCells(0)[0].row, -1) << "no text written to column 0 but empty ones";
    table.clearCells();
    EXPECT_EQ(longestRows(table), (std::vector<int>{-1, -1, -1, -1}));
}

} // namespace

// Rows lent by another table (a comparison's gone articles, lent by the older list's table)
// read as this table's own from their first row on, cost no copy of their bytes, and leave
// nothing behind when they are given back, however often that happens.
struct LentRowsCase
{
    const char *name;
    int ownRows;  // rows of the table itself, the caption row included: where the lent ones begin
    int lentRows;
};

void PrintTo(const LentRowsCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

class LendingRows : public testing::TestWithParam<LentRowsCase>
{
};

TEST_P(LendingRows, ReadAsOwnRowsAndLeaveNothingBehind)
{
    const LentRowsCase &c = GetParam();
    constexpr int Rounds = 4;
    const auto ownText = [](int row) { return "eigen " + std::to_string(row); };
    const auto lentText = [](int row) { return "geliehen " + std::to_string(row) + std::string(40, 'x'); };

    pricelist::PriceTable table;
    for (int row = 0; row < c.ownRows; ++row) {
        const std::string text = ownText(row);
        table.setRow(row, {text, "", "", "", "", ""});
    }
    table.setRowCount(c.ownRows);
    const std::size_t ownBytes = table.bytesReserved();

    auto source = std::make_shared<pricelist::PriceTable>();
    std::vector<int> sourceRows;
    for (int row = 1; row <= c.lentRows; ++row) {
        const std::string text = lentText(row);
        source->setRow(row, {text, "", "", "", "", "p"});
        sourceRows.push_back(c.lentRows + 1 - row); // in reverse: any rows, in any order
    }
    source->setRowCount(c.lentRows + 1);
    const std::weak_ptr<pricelist::PriceTable> sourceAlive = source;

    std::size_t bytesWhileShown = 0;
    for (int round = 1; round <= Rounds; ++round) {
        std::optional<pricelist::PriceTable::LentRows> lent = pricelist::PriceTable::lendRows(source, sourceRows, c.ownRows);
        ASSERT_TRUE(lent.has_value());
        table.showLentRows(std::move(*lent));
        ASSERT_EQ(table.rowCount(), c.ownRows + c.lentRows);
        for (const int row : {0, c.ownRows - 1})
            ASSERT_EQ(table.cell(0, row), ownText(row)) << "own row " << row;
        for (int k = 0; k < c.lentRows; k += std::max(1, c.lentRows / 1000)) {
            const int sourceRow = sourceRows[std::size_t(k)];
            ASSERT_EQ(table.cell(0, c.ownRows + k), lentText(sourceRow)) << "lent row " << k;
            // The very bytes of the other table: nothing was copied.
            ASSERT_EQ(table.row(c.ownRows + k)[5].data(), source->cell(5, sourceRow).data()) << "lent row " << k;
        }
        EXPECT_EQ(table.cell(0, c.ownRows + c.lentRows), "");
        if (round == 1)
            bytesWhileShown = table.bytesReserved();
        EXPECT_EQ(table.bytesReserved(), bytesWhileShown) << "shown again, round " << round;
        // Far less than the rows' bytes: only where they are.
        EXPECT_LT(table.bytesReserved() - ownBytes, std::size_t(c.lentRows) * 16 + 2 * pricelist::PriceTable::BlockSize);

        if (round % 2 == 0) {
            // Every other round the rows are given back before they are lent again.
            table.returnLentRows();
            EXPECT_EQ(table.rowCount(), c.ownRows);
            EXPECT_EQ(table.bytesReserved(), ownBytes);
            EXPECT_EQ(table.cell(0, c.ownRows), "");
            EXPECT_EQ(table.cell(0, c.ownRows - 1), ownText(c.ownRows - 1));
        }
    }
    source.reset();
    EXPECT_TRUE(sourceAlive.expired()); // no longer lent: its memory is given back
    table.clearCells();
    EXPECT_EQ(table.bytesReserved(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    PriceTable, LendingRows,
    testing::Values(LentRowsCase{"BehindAFewRows", 3, 5}, LentRowsCase{"NoneLent", 3, 0},
                    LentRowsCase{"FromAPageBoundaryOn", 262144, 10},
                    LentRowsCase{"OverSeveralPagesFromMidPage", 1000, 600000}),
    [](const testing::TestParamInfo<LentRowsCase> &info) { return std::string(info.param.name); });

TEST(PriceTable, LendingGivesUpOnceAskedToStop)
{
    auto source = std::make_shared<pricelist::PriceTable>();
    source->setRow(1, {"a", "", "", "", "", ""});
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(pricelist::PriceTable::lendRows(source, std::vector<int>(100000, 1), 5, stop.get_token()).has_value());
}

// The second half of a list joins the first without its bytes moving: the rows read the same,
// and the longest cells are those of both.
TEST(PriceTable, AdoptsTheRowsOfAnotherTable)
{
    pricelist::PriceTable table;
    table.setRow(0, {"Name", "Nr", "", "", "", ""});
    table.setRow(1, {"a", "1", "", "", "", ""});
    table.setRow(2, {"wird ersetzt", "x", "", "", "", ""});
    pricelist::PriceTable second;
    const int rows = 300000; // more than a page of places
    const std::string longNumber(100, 'n');
    for (int row = 0; row < rows; ++row) {
        const std::string name = "b" + std::to_string(row);
        second.setRow(row, {name, row == 7 ? longNumber : "2", "", "", "", ""});
    }
    const char *const bytesOfRow7 = second.cell(0, 7).data();
    table.adoptRows(std::move(second), 2, rows - 1);
    table.setRowCount(rows + 1);

    EXPECT_EQ(table.cell(0, 1), "a");
    EXPECT_EQ(table.cell(0, 2), "b0");
    EXPECT_EQ(table.cell(0, 9), "b7");
    EXPECT_EQ(table.cell(0, 9).data(), bytesOfRow7);
    EXPECT_EQ(table.cell(0, rows), "b" + std::to_string(rows - 2));
    EXPECT_TRUE(table.cell(0, rows + 1).empty()) << "only the rows asked for";
    EXPECT_EQ(table.longestCells(1).front().row, 9);
    EXPECT_EQ(table.longestCells(1).front().bytes, 100u);
    // Rows written after the join go behind, into memory of the table's own.
    table.setRow(rows + 1, {"c", "3", "", "", "", ""});
    EXPECT_EQ(table.cell(0, rows + 1), "c");
    EXPECT_EQ(table.cell(0, 9), "b7");
}
