#pragma once

#include "pricelist/BackgroundJob.h"
#include "pricelist/PacedReport.h"
#include "pricelist/read/Loader.h"
#include "pricelist/compare/PriceComparison.h"
#include "pricelist/table/PriceTable.h"
#include "pricelist/table/TextAdvances.h"
#include "pricelist/sort/RowOrder.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pricelist {

// A finished comparison and what a window needs to show it: the older list's table (for the
// gone articles and the tooltips), the orders of the two added columns, the rows of
// "Nur Änderungen zeigen" and how wide the added columns' texts are, all made once, on the
// comparison's thread.
struct ComparedLists
{
    // Gives up once `stop` is requested: then not complete().
    ComparedLists(PriceTable olderTable, PriceComparison madeComparison, const std::stop_token &stop = {},
                  unsigned threads = 1, const TextAdvances &advances = {});

    bool complete() const { return m_complete; }

    PriceTable older;
    PriceComparison comparison;
    ChangeSort changeSort;
    ColumnSort previousPriceSort;
    std::vector<int> changedRows;
    // The widest text of "Vorher" and of "Änderung", captions included, in the advances given.
    std::int64_t widestPreviousPrice = 0;
    std::int64_t widestChange = 0;

private:
    bool m_complete = false;
};

// Reads an older price list and compares the shown one with it, on a thread of its own. The
// older list is read by the loader as any list is (the same checks of the file, the same
// reading of its lines and the same messages when it cannot be opened or read), only into a
// table of its own and without a word when it was read.
class BackgroundComparison
{
public:
    struct Outcome
    {
        LoadResult result = LoadResult::Stopped;    // how reading the older list ended
        std::vector<std::string> messages;          // UTF-8, to be shown in this order
        std::string statusText;                     // UTF-8, the loader's last status, if any
        std::shared_ptr<const ComparedLists> lists; // set when it was read and compared
        // The gone articles, lent by lists->older, ready to be shown behind the newer rows.
        PriceTable::LentRows removedRows;
    };

    // Compares grid rows 0 to `newerRowCount` - 1 of `newer`, which must not change there
    // until this is done or gone: rows beyond may be those of an earlier comparison.
    // `advances` measure the added columns' texts. Going, it stops reading or comparing and
    // waits for the thread, which looks at the request every line and every few thousand rows,
    // in every step: a few milliseconds at most. Called on the thread: `whenDone` once done()
    // (see BackgroundJob), `whenProgressed` when lineIndex() has moved, at most every
    // PacedReport::Interval.
    BackgroundComparison(std::shared_ptr<const PriceTable> newer, int newerRowCount, ChosenFile older,
                         const TextAdvances &advances = {}, JobReport whenDone = {}, JobReport whenProgressed = {});

    // Asks the thread to stop, without waiting for it: whoever destroys this object then waits
    // the few milliseconds until it has.
    void requestStop() { m_job.requestStop(); }

    bool done() const { return m_job.done(); }
    // Waits until done(): a few milliseconds once asked to stop.
    void wait() { m_job.wait(); }
    // The index of the line being read; -1 before the first.
    long long lineIndex() const { return m_lineIndex.load(std::memory_order_relaxed); }
    // The outcome, once done().
    Outcome take() { return m_job.take(); }

    // The same on the calling thread.
    static Outcome run(const PriceTable &newer, int newerRowCount, const ChosenFile &older,
                       std::atomic<long long> *lineIndex = nullptr, std::stop_token stop = {},
                       const TextAdvances &advances = {}, PacedReport *progress = nullptr);

private:
    std::atomic<long long> m_lineIndex{-1};
    PacedReport m_progress; // the thread's
    BackgroundJob<Outcome> m_job; // last: it is stopped and joined before the rest goes
};

} // namespace pricelist
