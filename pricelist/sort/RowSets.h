#pragma once

// Sets of grid rows, as the shown order is composed of them: a sorted order reduced to the
// rows of a filter, two filters applied together, and the matches of two sets of columns
// joined. A set of rows is a vector of distinct grid rows in ascending order (as matchingRows
// and PriceComparison::changedRows give them); an order is a vector of distinct grid rows in
// any order (as sortedRows gives them).

#include <vector>

namespace pricelist {

// The rows of `order` that are in `rows`, in the order's order. Costs a pass over each, and
// for an order out of ascending order a flag per grid row up to the highest of `rows`.
std::vector<int> orderedRowsAmong(const std::vector<int> &order, const std::vector<int> &rows);

// The rows in both sets: what two filters shown together leave.
std::vector<int> rowsInBoth(const std::vector<int> &a, const std::vector<int> &b);

// The rows in either set.
std::vector<int> rowsInEither(const std::vector<int> &a, const std::vector<int> &b);

} // namespace pricelist
