#include "pricelist/sort/RowSets.h"

#include <algorithm>
#include <iterator>

namespace pricelist {

std::vector<int> orderedRowsAmong(const std::vector<int> &order, const std::vector<int> &rows)
{
    std::vector<int> kept;
    if (order.empty() || rows.empty())
        return kept;
    if (std::is_sorted(order.begin(), order.end())) {
        std::set_intersection(order.begin(), order.end(), rows.begin(), rows.end(), std::back_inserter(kept));
        return kept;
    }
    // A byte per row rather than a bit: a sorted order visits the rows in no order at all,
    // and a bit's word would be read and written back for every one of them.
    const int highest = rows.back();
    std::vector<unsigned char> wanted(static_cast<std::size_t>(std::max(highest, 0)) + 1, 0);
    for (const int row : rows) {
        if (row >= 0)
            wanted[static_cast<std::size_t>(row)] = 1;
    }
    kept.reserve(std::min(order.size(), rows.size()));
    for (const int row : order) {
        if (row >= 0 && row <= highest && wanted[static_cast<std::size_t>(row)])
            kept.push_back(row);
    }
    return kept;
}

std::vector<int> rowsInBoth(const std::vector<int> &a, const std::vector<int> &b)
{
    std::vector<int> rows;
    rows.reserve(std::min(a.size(), b.size()));
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rows));
    return rows;
}

std::vector<int> rowsInEither(const std::vector<int> &a, const std::vector<int> &b)
{
    std::vector<int> rows;
    rows.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rows));
    return rows;
}

} // namespace pricelist
