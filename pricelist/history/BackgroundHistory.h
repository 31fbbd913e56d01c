#pragma once

#include "pricelist/BackgroundJob.h"
#include "pricelist/history/HistoryColumns.h"
#include "pricelist/history/PriceHistory.h"
#include "pricelist/table/PriceTable.h"

#include <memory>
#include <string>
#include <vector>

namespace pricelist {

// Reads the older lists of a price history on threads of their own while the window goes on.
// The files are looked at (their dates, from a name or else from the modification time) on
// those threads too: a file on a slow share must not hold the window.
class BackgroundHistory
{
public:
    // A list as chosen: the path the system opens and the name shown (UTF-8).
    struct Chosen
    {
        std::string path;
        std::string name;
    };

    // Pairs the older lists with grid rows of `shown`, which must not change until this is
    // done or gone (its rows beyond those of the list itself, a comparison's gone articles,
    // pair with nothing of the list's own rows, which come before them). Called on a reading
    // thread: `whenDone` once done() (see BackgroundJob), `whenProgressed` when listsDone() or
    // the lines read have moved, paced. The grid's columns of the history are made on the same
    // thread, their texts measured in `advances`. Going, it stops the reading and waits for its threads,
    // which look at the request every few thousand lines.
    BackgroundHistory(std::shared_ptr<const PriceTable> shown, Chosen shownFile, std::vector<Chosen> older,
                      JobReport whenDone = {}, JobReport whenProgressed = {}, unsigned threads = 2,
                      const TextAdvances &advances = {});

    void requestStop() { m_job.requestStop(); }
    bool done() const { return m_job.done(); }
    void wait() { m_job.wait(); }
    // The older lists read to their end or given up, of those chosen.
    int listsDone() const { return m_progress.listsDone.load(std::memory_order_relaxed); }
    // The history and its columns once done(); nullptr when the reading was stopped.
    std::shared_ptr<const HistoryColumns> take() { return m_job.take(); }

private:
    HistoryProgress m_progress;
    BackgroundJob<std::shared_ptr<const HistoryColumns>> m_job; // last: stopped and joined first
};

} // namespace pricelist
