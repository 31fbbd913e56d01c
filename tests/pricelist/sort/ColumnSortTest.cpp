/*
 * Checks two ways of getting rows into order: composing them on a background thread, and sorting a
 * column directly on one or several threads. The background tests poll until the work is done, or
 * drop it while it runs. The column tests lay out a small table from a case, sort it in both
 * directions and compare row numbers. Larger generated lists then show that the number of threads
 * changes nothing in the result, and that a stop leaves a sort marked as incomplete.
 */
#include "pricelist/sort/BackgroundSort.h"
#include "pricelist/sort/ParallelSort.h"
#include "pricelist/sort/RowOrder.h"

#include "TableRows.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

// The sort of a column, shared out over threads and stoppable, and the orders composed on a
// thread of their own. ThreadSanitizer runs these (scripts/tsan).

namespace {

using pricelist::test::PrintTo;

using pricelist::PriceTable;
using pricelist::RowOrder;
using pricelist::SortDirection;
using pricelist::test::columnTable;

// The rows a comparison shows are composed on another thread, their inverse map with them,
// and taken in one step; a newer click or the window closing stops the thread where it is.
TEST(BackgroundOrder, ComposesTheRowsAndTheirMapOnItsThread)
{
    // The callable holds its own reference to the vector, so the rows live as long as the work
    // that reads them, whichever thread ends last.
    auto rows = std::make_shared<const std::vector<int>>(std::vector<int>{5, 2, 9});
    pricelist::BackgroundOrder composing([rows](const std::stop_token &) { return std::optional(*rows); });
    while (!composing.done())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::optional<RowOrder> order = composing.take();
    ASSERT_TRUE(order);
    EXPECT_EQ(order->rows(), (std::vector<int>{5, 2, 9}));
    EXPECT_EQ(order->shownRow(9), 2);
    // Row 3 lies below the largest row of the order but is not in it, so the map has to answer -1
    // for gaps as well as for rows past its end.
    EXPECT_EQ(order->shownRow(3), -1);
}

TEST(BackgroundOrder, StopsWhenItIsNoLongerWanted)
{
    // Declared outside the block, because the work writes to it through a reference until its
    // thread has ended.
    std::atomic<bool> started{false};
    std::optional<RowOrder> taken;
    {
        pricelist::BackgroundOrder composing([&started](const std::stop_token &stop) -> std::optional<std::vector<int>> {
            started = true;
            // Only a stop request ends this loop. If destroying the object waited without asking
            // first, the test would hang here.
            while (!stop.stop_requested())
                std::this_thread::yield();
            return std::nullopt;
        });
        // Waits until the work is really running, so the stop meets it in the middle and not
        // before its start.
        while (!started)
            std::this_thread::yield();
        EXPECT_FALSE(composing.done());
    } // gone: asked to stop, and waited for
    // The work ignores its token and hands back a row, so the empty result can only come from
    // run() looking at the token itself.
    EXPECT_FALSE(pricelist::BackgroundOrder::run([](const std::stop_token &) { return std::optional(std::vector<int>{1}); },
                                                 [] {
                                                     // A token shares the stop state with its source, so
                                                     // it still reports the request after this local
                                                     // source is gone.
                                                     std::stop_source stop;
                                                     stop.request_stop();
                                                     return stop.get_token();
                                                 }()));
}


// One column of cells and the row numbers expected for it. Descending is not ascending read
// backwards: ties stay in file order both ways. For the cells b, B, a, b ascending gives 3, 1, 2,
// 4 and descending 1, 2, 4, 3.
struct SortCase
{
    const char *behaviour;
    int column;
    std::vector<std::string> cells; // data rows 1, 2, ... of that column
    std::vector<int> ascending;
    std::vector<int> descending;
};

class Sorting : public testing::TestWithParam<SortCase> { };

TEST_P(Sorting, SortsBothWays)
{
    const SortCase &c = GetParam();
    const PriceTable table = columnTable(c.column, c.cells);
    EXPECT_EQ(pricelist::sortedRows(table, c.column, SortDirection::Ascending), c.ascending);
    EXPECT_EQ(pricelist::sortedRows(table, c.column, SortDirection::Descending), c.descending);
    // File order is simply 1 to n, since row 0 holds the captions and is never among the sorted
    // rows.
    std::vector<int> fileOrder;
    for (std::size_t row = 1; row <= c.cells.size(); ++row)
        fileOrder.push_back(static_cast<int>(row));
    EXPECT_EQ(pricelist::sortedRows(table, c.column, SortDirection::FileOrder), fileOrder);

    // One sort object answers for all three directions, and must agree with the free function
    // called anew for each.
    const pricelist::ColumnSort once(table, c.column);
    EXPECT_EQ(once.rows(SortDirection::Ascending), c.ascending);
    EXPECT_EQ(once.rows(SortDirection::Descending), c.descending);
    EXPECT_EQ(once.rows(SortDirection::FileOrder), fileOrder);
}

// Cells sharing this beginning are the same for 38 characters, so whatever tells them apart comes
// late in their keys.
const std::string Long = "Sechskantschraube verzinkt mit Mutter "; // longer than any key piece

// In the price columns amounts come before texts and empty cells stay last: 'auf Anfrage', 3,00,
// empty, 'Ab Lager', 1,00 gives 5, 2, 4, 1, 3 ascending and 1, 4, 2, 5, 3 descending. Literals are
// split after a hex escape because a following hex digit, such as the e after \xdf, would be read
// as part of the escape.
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
    pricelist::test::CaseName());

// A list long enough to be shared out over threads, whose cells mix what makes a sort hard:
// ties of short and of long texts, keys that tie for several pieces, digit runs, empty cells,
// amounts and texts in a price column.
PriceTable mixedLongTable(int rows)
{
    PriceTable table;
    table.setRow(0, pricelist::test::Captions);
    // A fixed seed gives the same table on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::string longBeginning = "Sechskantschraube verzinkt mit Mutter und Scheibe ";
    for (int row = 1; row <= rows; ++row) {
        // One draw decides every cell of the row, so equal draws and equal remainders produce the
        // ties.
        const unsigned pick = random();
        std::string name;
        switch (pick % 5) {
        case 0: name = "Teil " + std::to_string(pick % 1000); break;
        case 1: name = longBeginning + longBeginning + std::to_string(pick % 300); break;
        // Within this case pick % 5 is 2, and 5 divides 40, so only eight numbers can follow the
        // M: 2, 7, 12 and so on up to 37. That makes many ties after a long common beginning.
        case 2: name = longBeginning + "M" + std::to_string(pick % 40); break;
        case 3: name = pick % 3 == 0 ? std::string() : "D\xfc" "bel " + std::to_string(pick % 50); break;
        default: name = longBeginning + longBeginning; break;
        }
        // A pick of 23 is divisible by neither 7 nor 11 and gives the price 23,30. A pick of 14
        // gives the text, and 22 an empty cell.
        const std::string price = pick % 7 == 0   ? std::string("auf Anfrage")
                                  : pick % 11 == 0 ? std::string()
                                                   : std::to_string(pick % 5000) + "," + std::to_string(pick % 10) + "0 \x80 ";
        table.setRow(row, {name, "A-" + std::to_string(pick % 2000), "", "", price, ""});
    }
    // The count includes the caption row, hence one more than the data rows.
    table.setRowCount(rows + 1);
    return table;
}

// Ties are settled by file order, so there is exactly one right result and the rows can be
// compared one for one.
TEST(ColumnSort, SharedOutOverThreadsSortsExactlyAsOneThread)
{
    const PriceTable table = mixedLongTable(pricelist::ColumnSort::ParallelRows + 40000);
    // A text column, one of letters with digit runs, and a price column, so both text keys and
    // amounts go through the shared sort.
    for (const int column : {0, 1, 4}) {
        // The empty token can never be stopped, and the last argument keeps this sort to one
        // thread as the yardstick for the others.
        const pricelist::ColumnSort alone(table, column, {}, 1);
        for (const unsigned threads : {2u, 3u}) {
            const pricelist::ColumnSort shared(table, column, {}, threads);
            // Ends the test here if the sort is incomplete, since its rows would then be no fair
            // comparison.
            ASSERT_TRUE(shared.complete());
            EXPECT_EQ(shared.rows(SortDirection::Ascending), alone.rows(SortDirection::Ascending))
                << "column " << column << ", " << threads << " threads";
            EXPECT_EQ(shared.rows(SortDirection::Descending), alone.rows(SortDirection::Descending))
                << "column " << column << ", " << threads << " threads";
        }
    }
}

TEST(ColumnSort, AStopRequestedBeforeOrDuringTheSortLeavesItIncomplete)
{
    const PriceTable table = mixedLongTable(pricelist::ColumnSort::ParallelRows + 1000);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(pricelist::ColumnSort(table, 0, stopped.get_token(), 2).complete());

    // A stop from another thread while it runs: the sort ends early, whatever its phase.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::stop_source source;
        // The thread uses the source by reference, so the source is declared before it. The delay
        // of 0, 1 or 2 milliseconds lets the stop fall at different moments of the sort.
        std::jthread stopper([&source, attempt] {
            std::this_thread::sleep_for(std::chrono::milliseconds(attempt));
            source.request_stop();
        });
        const pricelist::ColumnSort sort(table, 0, source.get_token(), 2);
        stopper.join();
        // On a fast machine the sort may finish before the stop arrives, so both outcomes are
        // accepted. A sort that calls itself complete must hold every data row, which is the row
        // count less the captions.
        EXPECT_TRUE(!sort.complete() || sort.rows(SortDirection::Ascending).size() == std::size_t(table.rowCount() - 1));
    }
    // A token that has a source but no request must not hold the sort back.
    EXPECT_TRUE(pricelist::ColumnSort(table, 0, std::stop_source().get_token(), 2).complete());
}

struct MergeCase
{
    std::size_t count;
    unsigned threads;
};

// Both numbers go into the name, because test names must be unique and 143417 elements are sorted
// with one thread and again with two.
std::string caseName(const MergeCase &c)
{
    return std::to_string(c.count) + "Elements" + std::to_string(c.threads) + "Threads";
}

class StoppableSort : public testing::TestWithParam<MergeCase> { };

TEST_P(StoppableSort, SortsAsStdSortDoes)
{
    const MergeCase c = GetParam();
    // Many equal keys, told apart by the place they came from, as rows tell sort keys apart.
    std::vector<std::pair<int, int>> values(c.count);
    std::mt19937 random(11);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = {int(random() % 1000), int(i)};
    // Pairs compare by key and then by index, and no index occurs twice. No two elements are
    // equal, so even an unstable sort has only one right result.
    std::vector<std::pair<int, int>> expected = values;
    std::sort(expected.begin(), expected.end());
    ASSERT_TRUE(pricelist::sortStoppable(values.data(), values.size(), {}, c.threads));
    EXPECT_EQ(values, expected);
}

// The sizes cover nothing at all, a short list, one element past a power of two, and counts that
// do not divide evenly: 131075 elements over 3 threads leave 2 over.
INSTANTIATE_TEST_SUITE_P(ColumnSort, StoppableSort,
                         testing::Values(MergeCase{0, 2}, MergeCase{1000, 2}, MergeCase{(1 << 15) + 1, 2},
                                         MergeCase{(1 << 17) + 12345, 1}, MergeCase{(1 << 17) + 12345, 2},
                                         MergeCase{(1 << 17) + 3, 3}, MergeCase{5 * (1 << 15), 4}),
                         pricelist::test::CaseName());

} // namespace
