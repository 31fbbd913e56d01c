/*
 * Checks the translation between positions in the grid, counted from 0, and rows of the table,
 * where row 0 holds the captions. Without an explicit list the order is computed from the table's
 * row count. Once rows are set, the list and its inverse decide, until a reset.
 */
#include "pricelist/sort/RowOrder.h"

#include "TableRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pricelist::PriceTable;
using pricelist::RowOrder;
using pricelist::SortDirection;
using pricelist::test::columnTable;

TEST(RowOrder, FileOrderFollowsTheTableWithoutStoringRows)
{
    PriceTable table = columnTable(0, {"a", "b", "c"});
    RowOrder order;
    EXPECT_TRUE(order.isFileOrder());
    EXPECT_EQ(order.shownRowCount(table), 3);
    EXPECT_EQ(order.gridRow(0), 1);
    EXPECT_EQ(order.gridRow(2), 3);
    EXPECT_EQ(order.shownRow(3), 2);
    EXPECT_EQ(order.shownRow(0), -1); // the caption row is not one of the shown data rows
    table.setRowCount(40);            // a list still being loaded grows
    EXPECT_EQ(order.shownRowCount(table), 39);
    EXPECT_EQ(order.gridRow(38), 39);
    EXPECT_TRUE(order.rows().empty());
    // A table without rows has no caption row to take off, so the count must stay at 0 and not
    // fall to -1.
    EXPECT_EQ(order.shownRowCount(PriceTable()), 0);
}

TEST(RowOrder, ExplicitOrderMapsBothWays)
{
    const PriceTable table = columnTable(0, {"a", "b", "c", "d", "e"});
    RowOrder order;
    order.setRows({4, 2, 5});
    EXPECT_FALSE(order.isFileOrder());
    EXPECT_EQ(order.shownRowCount(table), 3);
    EXPECT_EQ(order.gridRow(0), 4);
    EXPECT_EQ(order.gridRow(2), 5);
    // Positions on either side of the list give -1 and are not read from it.
    EXPECT_EQ(order.gridRow(3), -1);
    EXPECT_EQ(order.gridRow(-1), -1);
    EXPECT_EQ(order.shownRow(2), 1);
    EXPECT_EQ(order.shownRow(5), 2);
    EXPECT_EQ(order.shownRow(1), -1); // filtered out
    EXPECT_EQ(order.shownRow(99), -1);

    order.setRows({1});
    // Row 4 was at position 0 in the previous order and is past the end of the new one.
    EXPECT_EQ(order.shownRow(4), -1) << "a new order forgets the old one";
    EXPECT_EQ(order.shownRow(1), 0);

    order.reset();
    EXPECT_TRUE(order.isFileOrder());
    EXPECT_EQ(order.shownRow(4), 3);
    EXPECT_EQ(order.shownRowCount(table), 5);
}

TEST(RowOrder, AFilterWithoutMatchesShowsNothing)
{
    RowOrder order;
    // Setting an empty list differs from setting none: it shows no rows, where file order would
    // show them all.
    order.setRows({});
    EXPECT_FALSE(order.isFileOrder());
    EXPECT_EQ(order.shownRowCount(columnTable(0, {"a"})), 0);
    EXPECT_EQ(order.gridRow(0), -1);
    EXPECT_EQ(order.shownRow(1), -1);
}

TEST(RowOrder, SortsNothingWithoutDataRows)
{
    PriceTable table;
    EXPECT_TRUE(pricelist::sortedRows(table, 0, SortDirection::Ascending).empty());
    table.setRow(0, pricelist::test::Captions);
    // Only the captions are left, and they are never sorted.
    table.setRowCount(1);
    EXPECT_TRUE(pricelist::sortedRows(table, 4, SortDirection::Descending).empty());
}

} // namespace
