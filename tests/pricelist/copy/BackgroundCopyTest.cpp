/*
 * Turns ranges of shown rows into grid rows and checks that a copy made on a thread of its own
 * gives the text a direct copy gives. The case table drives gridRowsOf alone; the later tests run
 * BackgroundCopy, once through to its text and then dropped while it may still be working.
 */
#include "pricelist/copy/BackgroundCopy.h"
#include "pricelist/copy/CopyText.h"
#include "pricelist/sort/RowOrder.h"

#include "TableRows.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using pricelist::test::PrintTo;

using pricelist::BackgroundCopy;
using pricelist::PriceTable;
using pricelist::test::columnTable;

struct RangesCase
{
    const char *behaviour;
    std::vector<std::pair<int, int>> ranges; // shown rows, first and last
    std::vector<int> order;                  // empty: file order
    // Grid row 0 holds the captions, so in file order shown row n is grid row n + 1: {0, 2} gives
    // 1, 2, 3.
    std::vector<int> gridRows;
};

class SelectedRanges : public testing::TestWithParam<RangesCase> { };

TEST_P(SelectedRanges, BecomeEachGridRowOnceInShownOrder)
{
    const RangesCase &c = GetParam();
    EXPECT_EQ(pricelist::gridRowsOf(c.ranges, c.order), c.gridRows);
}

// With an order, shown rows are positions in it: {0, 1} and {3, 3} in 5, 2, 4, 1 pick 5, 2, 1. Of
// {2, 9} in a three-row order just position 2 exists.
INSTANTIATE_TEST_SUITE_P(
    BackgroundCopy, SelectedRanges,
    testing::Values(RangesCase{"OneRangeInFileOrder", {{0, 2}}, {}, {1, 2, 3}},
                    RangesCase{"RangesInAnyOrderComeInShownOrder", {{4, 4}, {0, 1}}, {}, {1, 2, 5}},
                    RangesCase{"OverlappingRangesGiveEachRowOnce", {{1, 3}, {0, 2}, {2, 2}}, {}, {1, 2, 3, 4}},
                    RangesCase{"ThroughAnExplicitOrder", {{0, 1}, {3, 3}}, {5, 2, 4, 1}, {5, 2, 1}},
                    RangesCase{"RowsBeyondTheOrderAreLeftOut", {{2, 9}}, {3, 1, 2}, {2}}),
    pricelist::test::CaseName());

TEST(BackgroundCopy, MakesTheSameTextAsACopyAtOnceAndHoldsTheTable)
{
    auto table = std::make_shared<PriceTable>(columnTable(0, {"Mutter", "Anker", "Zange"}));
    const std::string expected = pricelist::copiedText(*table, {3, 1});
    BackgroundCopy copy(table, {{1, 1}, {0, 0}}, {3, 1, 2});
    table.reset(); // a new list may take the grid's place meanwhile
    EXPECT_EQ(copy.text(), expected);
    EXPECT_TRUE(copy.done());
    EXPECT_EQ(BackgroundCopy(std::string("fertig")).text(), "fertig");
}

TEST(BackgroundCopy, EndsAtOnceWhenLetGoOfEarly)
{
    std::vector<std::string> names(200000, "Sechskantschraube verzinkt");
    auto table = std::make_shared<PriceTable>(columnTable(0, names));
    for (int attempt = 0; attempt < 5; ++attempt)
        BackgroundCopy(table, {{0, 199999}}, {}); // stopped and joined however far it got
    // Back to one owner: no discarded copy, nor its thread, still holds the table.
    EXPECT_EQ(table.use_count(), 1);
}

} // namespace
