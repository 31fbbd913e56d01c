/*
 * Checks the combining of row lists: picking out of an order the rows that belong to a set, and
 * intersecting or joining two sets. Each set is given in ascending order without duplicates, while
 * an order may run any way.
 */
#include "pricelist/sort/RowSets.h"
#include "CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pricelist::test::PrintTo;

// The result follows the order, not the set: 5, 1, 4, 2, 3 with the set 2, 3, 5 keeps 5, 2, 3.
// Either side may name rows the other lacks, and those drop out.
struct OrderCase
{
    const char *behaviour;
    std::vector<int> order;
    std::vector<int> rows;
    std::vector<int> kept;
};

class OrderedRowsAmong : public testing::TestWithParam<OrderCase> { };

TEST_P(OrderedRowsAmong, KeepsTheOrdersRowsThatAreInTheSet)
{
    EXPECT_EQ(pricelist::orderedRowsAmong(GetParam().order, GetParam().rows), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    RowSets, OrderedRowsAmong,
    testing::Values(
        OrderCase{"SortedOrderKeepsItsOrder", {5, 1, 4, 2, 3}, {2, 3, 5}, {5, 2, 3}},
        OrderCase{"FileOrder", {1, 2, 3, 4, 5}, {2, 4, 9}, {2, 4}},
        OrderCase{"RowsBeyondTheOrder", {3, 1}, {1, 2, 7}, {1}},
        OrderCase{"OrderBeyondTheRows", {9, 1, 8}, {1, 2}, {1}},
        OrderCase{"NoRows", {2, 1}, {}, {}},
        OrderCase{"EmptyOrder", {}, {1, 2}, {}},
        OrderCase{"NothingInCommon", {4, 3}, {1, 2}, {}},
        OrderCase{"EveryRow", {3, 1, 2}, {1, 2, 3}, {3, 1, 2}}),
    pricelist::test::CaseName());

struct SetCase
{
    const char *behaviour;
    std::vector<int> a;
    std::vector<int> b;
    std::vector<int> both;
    std::vector<int> either;
};

class TwoSets : public testing::TestWithParam<SetCase> { };

TEST_P(TwoSets, IntersectAndJoin)
{
    const SetCase &c = GetParam();
    // Each operation is run with its arguments swapped too, since the result must not depend on
    // which set comes first.
    EXPECT_EQ(pricelist::rowsInBoth(c.a, c.b), c.both);
    EXPECT_EQ(pricelist::rowsInBoth(c.b, c.a), c.both);
    EXPECT_EQ(pricelist::rowsInEither(c.a, c.b), c.either);
    EXPECT_EQ(pricelist::rowsInEither(c.b, c.a), c.either);
}

INSTANTIATE_TEST_SUITE_P(
    RowSets, TwoSets,
    testing::Values(
        SetCase{"Overlapping", {1, 3, 5, 7}, {2, 3, 7, 8}, {3, 7}, {1, 2, 3, 5, 7, 8}},
        SetCase{"Apart", {1, 2}, {5, 6}, {}, {1, 2, 5, 6}},
        SetCase{"OneEmpty", {1, 4}, {}, {}, {1, 4}},
        SetCase{"Same", {2, 9}, {2, 9}, {2, 9}, {2, 9}},
        SetCase{"OneInsideTheOther", {1, 2, 3, 4}, {2, 3}, {2, 3}, {1, 2, 3, 4}}),
    pricelist::test::CaseName());

} // namespace
