#pragma once

#include "pricelist/BackgroundJob.h"
#include "pricelist/compare/PriceComparison.h"
#include "pricelist/history/HistoryColumns.h"
#include "pricelist/table/PriceTable.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pricelist {

// The copied text of some shown rows (copiedText), made on a thread of its own from the
// moment of the copy, so that the window goes on at once; whoever asks for the text before it
// is done waits for the rest. It holds the table it reads, so that a newer list can be loaded
// meanwhile without taking the rows from under it.
class BackgroundCopy
{
public:
    // `shownRanges`: the first and last shown row of each selected range, in any order and
    // overlapping as they may; `order`: the grid row of each shown row, empty for file order
    // (shown row i is grid row i + 1); `comparison`, if any, adds its two columns, `history`
    // (instead) its "seit". Going, it
    // stops the text where it is and waits for the thread, a few milliseconds at most.
    // `whenDone` is called on the thread once done() (see BackgroundJob).
    BackgroundCopy(std::shared_ptr<const PriceTable> table, std::vector<std::pair<int, int>> shownRanges,
                   std::vector<int> order, std::shared_ptr<const PriceComparison> comparison = nullptr,
                   JobReport whenDone = {}, std::shared_ptr<const HistoryColumns> history = nullptr);
    // A text made already.
    explicit BackgroundCopy(std::string madeText) : m_job(std::move(madeText)) { }

    bool done() const { return m_job.done(); }
    // The text; waits until it is made.
    const std::string &text() { return m_job.wait(); }

private:
    BackgroundJob<std::string> m_job;
};

} // namespace pricelist
