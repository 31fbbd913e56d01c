#include "pricelist/copy/BackgroundCopy.h"

#include "pricelist/copy/CopyText.h"

#include <algorithm>

namespace pricelist {

BackgroundCopy::BackgroundCopy(std::shared_ptr<const PriceTable> table, std::vector<std::pair<int, int>> shownRanges,
                               std::vector<int> order, std::shared_ptr<const PriceComparison> comparison)
{
    m_job.start([table = std::move(table), shownRanges = std::move(shownRanges), order = std::move(order),
                 comparison = std::move(comparison)](const std::stop_token &stop) mutable {
        const std::vector<int> gridRows = gridRowsOf(std::move(shownRanges), order);
        std::vector<int>().swap(order);
        return comparison ? copiedText(*table, *comparison, gridRows, stop) : copiedText(*table, gridRows, stop);
    });
}

std::vector<int> BackgroundCopy::gridRowsOf(std::vector<std::pair<int, int>> shownRanges, const std::vector<int> &order)
{
    std::sort(shownRanges.begin(), shownRanges.end());
    std::vector<int> rows;
    int next = 0; // shown rows below this are taken already
    for (const auto &[first, last] : shownRanges) {
        for (int shown = std::max(first, next); shown <= last; ++shown) {
            if (order.empty())
                rows.push_back(shown + 1);
            else if (static_cast<std::size_t>(shown) < order.size())
                rows.push_back(order[static_cast<std::size_t>(shown)]);
        }
        next = std::max(next, last + 1);
    }
    return rows;
}

} // namespace pricelist
