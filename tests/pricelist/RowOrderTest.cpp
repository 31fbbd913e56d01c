/*
 * Checks how RowOrder maps shown rows to table rows and back, and which row lists sorting yields.
 * Table row 0 is the caption, so data rows count from 1 and shown rows from 0: in file order shown
 * row n is table row n + 1, until setRows() puts an explicit list in place of that rule. The
 * sorting cases each fill one column and compare the row numbers from sortedRows() and from
 * ColumnSort.
 */
#include "pricelist/RowOrder.h"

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
    // Empty here means that no list is stored, not that nothing is shown; isFileOrder() tells this
    // from a filter without matches.
    EXPECT_TRUE(order.rows().empty());
    EXPECT_EQ(order.shownRowCount(PriceTable()), 0);
}

TEST(RowOrder, ExplicitOrderMapsBothWays)
{
    const PriceTable table = columnTable(0, {"a", "b", "c", "d", "e"});
    RowOrder order;
    // Shown rows 0, 1 and 2 are now table rows 4, 2 and 5, so table row 2 is found at shown row 1.
    order.setRows({4, 2, 5});
    EXPECT_FALSE(order.isFileOrder());
    EXPECT_EQ(order.shownRowCount(table), 3);
    EXPECT_EQ(order.gridRow(0), 4);
    EXPECT_EQ(order.gridRow(2), 5);
    EXPECT_EQ(order.gridRow(3), -1);
    EXPECT_EQ(order.gridRow(-1), -1);
    EXPECT_EQ(order.shownRow(2), 1);
    EXPECT_EQ(order.shownRow(5), 2);
    EXPECT_EQ(order.shownRow(1), -1); // filtered out
    EXPECT_EQ(order.shownRow(99), -1);

    order.setRows({1});
    // Row 4 stood first in the previous list; the way back from table row to shown row must drop
    // it too.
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
    // An empty list is still an explicit order: it must not fall back to showing the whole table.
    order.setRows({});
    EXPECT_FALSE(order.isFileOrder());
    EXPECT_EQ(order.shownRowCount(columnTable(0, {"a"})), 0);
    EXPECT_EQ(order.gridRow(0), -1);
    EXPECT_EQ(order.shownRow(1), -1);
}

struct SortCase
{
    const char *behaviour;
    // Cases for columns 4 and 5 expect order by amount, those for 0 to 3 order by text.
    int column;
    std::vector<std::string> cells; // data rows 1, 2, ... of that column
    // Table row numbers in the order shown: {2, 1, 3} puts the second cell first.
    std::vector<int> ascending;
    // Listed apart because it is not simply `ascending` reversed: ties keep file order and empty
    // cells stay last. For "", "b", "", "a" the lists are {4, 2, 1, 3} and {2, 4, 1, 3}.
    std::vector<int> descending;
};

class Sorting : public testing::TestWithParam<SortCase> { };

TEST_P(Sorting, SortsBothWays)
{
    const SortCase &c = GetParam();
    const PriceTable table = columnTable(c.column, c.cells);
    EXPECT_EQ(pricelist::sortedRows(table, c.column, SortDirection::Ascending), c.ascending);
    EXPECT_EQ(pricelist::sortedRows(table, c.column, SortDirection::Descending), c.descending);
    std::vector<int> fileOrder;
    for (std::size_t row = 1; row <= c.cells.size(); ++row)
        fileOrder.push_back(static_cast<int>(row));
    EXPECT_EQ(pricelist::sortedRows(table, c.column, SortDirection::FileOrder), fileOrder);

    // One ColumnSort answers for all three orders, and each must equal what sortedRows() gives
    // when asked afresh.
    const pricelist::ColumnSort once(table, c.column);
    EXPECT_EQ(once.rows(SortDirection::Ascending), c.ascending);
    EXPECT_EQ(once.rows(SortDirection::Descending), c.descending);
    EXPECT_EQ(once.rows(SortDirection::FileOrder), fileOrder);
}

const std::string Long = "Sechskantschraube verzinkt mit Mutter "; // longer than any key piece

// The cells hold single-byte text, \xe4 for an a umlaut and \x80 for the euro sign. A literal such
// as "Ma\xdf" "e" is split because the e would otherwise be read as another hex digit. Amounts are
// compared by their written digits, not as doubles: "1,00000000000000000001" sorts above "1",
// though both round to the same double. Texts without an amount follow the amounts when ascending
// and precede them when descending, with empty cells last in both.
INSTANTIATE_TEST_SUITE_P(
    RowOrder, Sorting,
    testing::Values(
        SortCase{"Alphabetical", 0, {"Mutter", "Anker", "Zange"}, {2, 1, 3}, {3, 1, 2}},
        SortCase{"CaseIsIgnoredAndTiesKeepFileOrder", 0, {"b", "B", "a", "b"}, {3, 1, 2, 4}, {1, 2, 4, 3}},
        SortCase{"UmlautSortsAsItsLetter", 0, {"Mutter", "M\xfc" "nze", "Mund"}, {3, 2, 1}, {1, 2, 3}},
        SortCase{"UmlautTiesWithItsLetter", 0, {"M\xe4" "h", "Mah", "mah"}, {1, 2, 3}, {1, 2, 3}},
        SortCase{"SharpSSortsAsSs", 0, {"Masu", "Ma\xdf" "e", "Masse", "Mast"}, {2, 3, 4, 1}, {1, 4, 2, 3}},
        SortCase{"AccentsAreIgnored", 3, {"\xc9" "tui", "Eimer", "Etage"}, {2, 3, 1}, {1, 3, 2}},
        SortCase{"DigitRunsByNumber", 0, {"M10", "M4", "M100", "M9"}, {2, 4, 1, 3}, {3, 1, 4, 2}},
        SortCase{"DigitRunAfterAHyphen", 1, {"A-10", "A-9", "A-100"}, {2, 1, 3}, {3, 1, 2}},
        SortCase{"LeadingZerosDoNotCount", 1, {"A-010", "A-9", "A-10"}, {2, 1, 3}, {1, 3, 2}},
        SortCase{"SeveralDigitRuns", 0, {"M4x20", "M4x8", "M10x5"}, {2, 1, 3}, {3, 1, 2}},
        SortCase{"ShorterBeginningComesFirst", 2, {"Schraube M", "Schraube", "Schraube "}, {2, 3, 1}, {1, 3, 2}},
        SortCase{"EmptyCellsLastBothWays", 0, {"", "b", "", "a"}, {4, 2, 1, 3}, {2, 4, 1, 3}},
        SortCase{"OnlyEmptyCells", 3, {"", ""}, {1, 2}, {1, 2}},
        SortCase{"KeysLongerThanAPiece", 2,
                 {Long + "Z", Long + "a", Long + "M10", Long + "M9", Long + "a"},
                 {2, 5, 4, 3, 1}, {1, 3, 4, 2, 5}},
        SortCase{"KeysLongerThanTwoPieces", 2, {Long + Long + "b", Long + Long + "a", Long + Long}, {3, 2, 1}, {1, 2, 3}},
        SortCase{"OneLongTextManyTimesIsATie", 2, {Long + Long, "a", Long + Long, Long + Long}, {2, 1, 3, 4}, {1, 3, 4, 2}},
        SortCase{"LongTextsThatDifferAtTheEnd", 2, {Long + Long + "x", Long + Long, Long + Long + "x", Long + Long}, {2, 4, 1, 3}, {1, 3, 2, 4}},
        SortCase{"PricesByAmount", 4, {"10,00 \x80 ", "9,50 \x80 ", "1.234,50 \x80 ", "0,99 \x80 "}, {4, 2, 1, 3}, {3, 1, 2, 4}},
        SortCase{"NegativeAmounts", 5, {"-1,00 \x80 ", "0,00 \x80 ", "-10,00 \x80 ", "-0 \x80 "}, {3, 1, 2, 4}, {2, 4, 1, 3}},
        SortCase{"EqualAmountsKeepFileOrder", 4, {"5 \x80 ", "5,00 \x80 ", "4,99 \x80 ", "5,0 \x80 "}, {3, 1, 2, 4}, {1, 2, 4, 3}},
        SortCase{"NoAmountAfterAmountsInTextOrder", 4,
                 {"auf Anfrage", "3,00 \x80 ", "", "Ab Lager", "1,00 \x80 "}, {5, 2, 4, 1, 3}, {1, 4, 2, 5, 3}},
        SortCase{"TiedNoAmountsKeepFileOrder", 5, {"auf Anfrage", "2 \x80 ", "Auf Anfrage"}, {2, 1, 3}, {1, 3, 2}},
        SortCase{"APlusSignIsAnAmountAnExponentText", 4, {"+7 \x80 ", "1.234.567,89 \x80 ", "1e308", "6 \x80 ", "0x10"},
                 {4, 1, 2, 5, 3}, {3, 5, 2, 1, 4}},
        SortCase{"AmountsBeyondADoubleByValue", 5,
                 {std::string(400, '9'), "1.234.567,89", "-" + std::string(400, '9'), "1" + std::string(399, '0'), "-1e308"},
                 {3, 2, 4, 1, 5}, {5, 1, 4, 2, 3}},
        SortCase{"AmountsThatDifferPastADoublesDigits", 4,
                 {"1,00000000000000000001", "1", "0,99999999999999999999", "1,0", "1,00000000000000000001"},
                 {3, 2, 4, 1, 5}, {1, 5, 2, 4, 3}},
        SortCase{"TextColumnDoesNotReadAmounts", 3, {"10", "9,5", "a"}, {2, 1, 3}, {3, 1, 2}}),
    [](const testing::TestParamInfo<SortCase> &info) { return std::string(info.param.behaviour); });

TEST(RowOrder, SortsNothingWithoutDataRows)
{
    PriceTable table;
    // This table has not even a caption row; the one below has only that, and row 0 must not turn
    // up among the sorted rows.
    EXPECT_TRUE(pricelist::sortedRows(table, 0, SortDirection::Ascending).empty());
    table.setRow(0, pricelist::test::Captions);
    table.setRowCount(1);
    EXPECT_TRUE(pricelist::sortedRows(table, 4, SortDirection::Descending).empty());
}

} // namespace
