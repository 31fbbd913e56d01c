/*
 * Makes the row order to show on a thread of its own, either by sorting one column or by running a
 * caller's compose function. Both classes work alike: the static run() does the work, the thread
 * stores its result under the mutex and then sets m_done, and take() empties the slot. The
 * destructors request a stop before joining.
 */
#include "pricelist/BackgroundSort.h"

#include <utility>

namespace pricelist {

BackgroundSort::BackgroundSort(const PriceTable &table, int column, SortDirection direction,
                               std::shared_ptr<const ColumnSort> made, unsigned threads)
    : m_column(column), m_direction(direction)
{
    // The lambda is mutable so that made can be moved on to run(); the table is captured by
    // reference and must outlive the thread.
    m_thread = std::jthread([this, &table, made = std::move(made), threads](std::stop_token stop) mutable {
        Result result = run(table, m_column, m_direction, std::move(made), threads, stop);
        {
            const std::lock_guard lock(m_mutex);
            m_result = std::move(result);
        }
        m_done.store(true, std::memory_order_release);
    });
}

BackgroundSort::~BackgroundSort()
{
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

BackgroundSort::Result BackgroundSort::take()
{
    const std::lock_guard lock(m_mutex);
    Result result = std::move(m_result).value_or(Result{});
    m_result.reset();
    return result;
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
        if (!sort->complete())
            return result;
        made = std::move(sort);
    }
    // A stop here leaves sort null even when made is complete, so a null sort means there is no
    // order to use.
    if (stop.stop_requested())
        return result;
    // The rows are read through made, so this comes before the move below.
    result.order.setRows(made->rows(direction));
    result.sort = std::move(made);
    return result;
}

BackgroundOrder::BackgroundOrder(Compose compose)
{
    m_thread = std::jthread([this, compose = std::move(compose)](std::stop_token stop) {
        std::optional<RowOrder> order = run(compose, stop);
        {
            const std::lock_guard lock(m_mutex);
            m_result = std::move(order);
        }
        m_done.store(true, std::memory_order_release);
    });
}

BackgroundOrder::~BackgroundOrder()
{
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<RowOrder> BackgroundOrder::take()
{
    const std::lock_guard lock(m_mutex);
    std::optional<RowOrder> order = std::move(m_result);
    // Without this a second take() would return a moved-from order instead of nullopt.
    m_result.reset();
    return order;
}

std::optional<RowOrder> BackgroundOrder::run(const Compose &compose, const std::stop_token &stop)
{
    std::optional<std::vector<int>> rows = compose(stop);
    if (!rows || stop.stop_requested())
        return std::nullopt;
    RowOrder order;
    order.setRows(std::move(*rows));
    // setRows() gets no stop token, so a stop during it is caught here.
    if (stop.stop_requested())
        return std::nullopt;
    return order;
}

} // namespace pricelist
