#include "pricelist/PriceTable.h"

#include <gtest/gtest.h>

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

} // namespace
