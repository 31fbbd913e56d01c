#pragma once

#include "pricelist/PriceTable.h"
#include "pricelist/RowOrder.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace pricelist {

// One click's sort, made on a thread of its own so that the window goes on handling events:
// the column's ColumnSort (taken as it is when it was made before) and the rows in the wanted
// direction as a RowOrder ready to be shown, its inverse map included. The table must not
// change until the sort is done or this object is gone.
class BackgroundSort
{
public:
    struct Result
    {
        int column = -1;
        SortDirection direction = SortDirection::FileOrder;
        std::shared_ptr<const ColumnSort> sort; // nullptr if it was stopped
        RowOrder order;
    };

    BackgroundSort(const PriceTable &table, int column, SortDirection direction,
                   std::shared_ptr<const ColumnSort> made, unsigned threads);
    // Stops the sort and waits for its thread, which looks at the request every few
    // milliseconds.
    ~BackgroundSort();
    BackgroundSort(const BackgroundSort &) = delete;
    BackgroundSort &operator=(const BackgroundSort &) = delete;

    int column() const { return m_column; }
    SortDirection direction() const { return m_direction; }
    bool done() const { return m_done.load(std::memory_order_acquire); }
    // The result, once done().
    Result take();

    // The same on the calling thread, for lists too short to be worth a thread.
    static Result run(const PriceTable &table, int column, SortDirection direction,
                      std::shared_ptr<const ColumnSort> made, unsigned threads,
                      const std::stop_token &stop = {});

private:
    int m_column;
    SortDirection m_direction;
    std::mutex m_mutex;
    std::optional<Result> m_result;
    std::atomic<bool> m_done{false};
    std::jthread m_thread; // last: it is stopped and joined before the rest goes
};

// The rows to show, composed on a thread of its own from orders and filters made before (a
// comparison's column in the wanted direction, a filter over a sorted order): passes over
// millions of rows, and the RowOrder's inverse map, that would hold the window for tens of
// milliseconds. `compose` gets the stop request and must own or keep alive what it reads; it
// returns nullopt once stopped.
class BackgroundOrder
{
public:
    using Compose = std::function<std::optional<std::vector<int>>(const std::stop_token &)>;

    explicit BackgroundOrder(Compose compose);
    // Stops and waits for the thread: a pass over the rows at most.
    ~BackgroundOrder();
    BackgroundOrder(const BackgroundOrder &) = delete;
    BackgroundOrder &operator=(const BackgroundOrder &) = delete;

    bool done() const { return m_done.load(std::memory_order_acquire); }
    // The order, once done(); nullopt if it was stopped.
    std::optional<RowOrder> take();

    // The same on the calling thread.
    static std::optional<RowOrder> run(const Compose &compose, const std::stop_token &stop = {});

private:
    std::mutex m_mutex;
    std::optional<RowOrder> m_result;
    std::atomic<bool> m_done{false};
    std::jthread m_thread; // last: it is stopped and joined before the rest goes
};

} // namespace pricelist
