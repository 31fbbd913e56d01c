/*
 * Both classes hand a static run function to a background job, and the same function serves
 * callers on their own thread. Each path ends in setRows, so the inverse map is built before the
 * result is handed over; a stop noticed in time gives a null sort or nullopt instead.
 */
#include "pricelist/sort/BackgroundSort.h"

#include <utility>

namespace pricelist {

BackgroundSort::BackgroundSort(const PriceTable &table, int column, SortDirection direction,
                               std::shared_ptr<const ColumnSort> made, unsigned threads, JobReport whenDone)
    : m_column(column), m_direction(direction)
{
    m_job.start(
        [this, &table, made = std::move(made), threads](const std::stop_token &stop) mutable {
            // The thread reads both members through this, so they are set in the initializer list,
            // before the job starts.
            return run(table, m_column, m_direction, std::move(made), threads, stop);
        },
        std::move(whenDone));
}

BackgroundSort::Result BackgroundSort::run(const PriceTable &table, int column, SortDirection direction,
                                           std::shared_ptr<const ColumnSort> made, unsigned threads,
                                           const std::stop_token &stop)
{
    Result result;
    result.column = column;
    result.direction = direction;
    if (!made) {
        auto sort = std::make_shared<ColumnSort>(table, column, stop, threads);
        // A stopped ColumnSort has no usable rows, so it is dropped and the sort stays null.
        if (!sort->complete())
            return result;
        made = std::move(sort);
    }
    if (stop.stop_requested())
        return result;
    // The rows must be taken before made is moved from below.
    result.order.setRows(made->rows(direction));
    result.sort = std::move(made);
    return result;
}

BackgroundOrder::BackgroundOrder(Compose compose, JobReport whenDone)
{
    m_job.start([compose = std::move(compose)](const std::stop_token &stop) { return run(compose, stop); },
                std::move(whenDone));
}

std::optional<RowOrder> BackgroundOrder::run(const Compose &compose, const std::stop_token &stop)
{
    std::optional<std::vector<int>> rows = compose(stop);
    if (!rows || stop.stop_requested())
        return std::nullopt;
    RowOrder order;
    order.setRows(std::move(*rows));
    // setRows never looks at the stop request, so one made during its passes is caught here.
    if (stop.stop_requested())
        return std::nullopt;
    return order;
}

} // namespace pricelist
