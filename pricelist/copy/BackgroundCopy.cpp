/*
 * Turns the selected ranges of shown rows into grid rows and then into the copied text, all inside
 * one job; a comparison, where given, wins over a history.
 */
#include "pricelist/copy/BackgroundCopy.h"

#include "pricelist/copy/CopyText.h"
#include "pricelist/sort/RowOrder.h"

#include <algorithm>

namespace pricelist {

BackgroundCopy::BackgroundCopy(std::shared_ptr<const PriceTable> table, std::vector<std::pair<int, int>> shownRanges,
                               std::vector<int> order, std::shared_ptr<const PriceComparison> comparison,
                               JobReport whenDone, std::shared_ptr<const HistoryColumns> history)
{
    m_job.start(
        [table = std::move(table), shownRanges = std::move(shownRanges), order = std::move(order),
         comparison = std::move(comparison), history = std::move(history)](const std::stop_token &stop) mutable {
            const std::vector<int> gridRows = gridRowsOf(std::move(shownRanges), order);
            // The row list is made, so the order's memory is given back before the text is built;
            // clear() would keep the capacity. This changes a captured value, hence the mutable
            // lambda.
            std::vector<int>().swap(order);
            if (comparison)
                return copiedText(*table, *comparison, gridRows, stop);
            if (history)
                return copiedText(*table, *history, gridRows, stop);
            return copiedText(*table, gridRows, stop);
        },
        std::move(whenDone));
}

} // namespace pricelist
