#include "pricelist/table/PriceTable.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using pricelist::test::PrintTo;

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
    pricelist::test::CaseName());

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
                         pricelist::test::CaseName());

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
