#pragma once

#include "pricelist/BackgroundJob.h"
#include "pricelist/table/PriceTable.h"
#include "pricelist/sort/RowOrder.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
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

    // Going, it stops the sort and waits for its thread, which looks at the request every few
    // milliseconds. `whenDone` is called on the sort's thread once done() (see BackgroundJob).
    BackgroundSort(const PriceTable &table, int column, SortDirection direction,
                   std::shared_ptr<const ColumnSort> made, unsigned threads, JobReport whenDone = {});

    int column() const { return m_column; }
    bool done() const { return m_job.done(); }
    // The result, once done().
    Result take() { return m_job.take(); }

    // The same on the calling thread, for lists too short to be worth a thread.
    static Result run(const PriceTable &table, int column, SortDirection direction,
                      std::shared_ptr<const ColumnSort> made, unsigned threads,
                      const std::stop_token &stop = {});

private:
    int m_column;
    SortDirection m_direction;
    BackgroundJob<Result> m_job; // last: it is stopped and joined before the rest goes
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

    // Going, it stops and waits for the thread: a pass over the rows at most. `whenDone` is
    // called on the thread once done() (see BackgroundJob).
    explicit BackgroundOrder(Compose compose, JobReport whenDone = {});

    bool done() const { return m_job.done(); }
    // The order, once done(); nullopt if it was stopped.
    std::optional<RowOrder> take() { return m_job.take(); }

    // The same on the calling thread.
    static std::optional<RowOrder> run(const Compose &compose, const std::stop_token &stop = {});

private:
    BackgroundJob<std::optional<RowOrder>> m_job;
};

} // namespace pricelist
