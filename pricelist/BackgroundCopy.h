#pragma once

#include "pricelist/PriceComparison.h"
#include "pricelist/PriceTable.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
    // (shown row i is grid row i + 1); `comparison`, if any, adds its two columns.
    BackgroundCopy(std::shared_ptr<const PriceTable> table, std::vector<std::pair<int, int>> shownRanges,
                   std::vector<int> order, std::shared_ptr<const PriceComparison> comparison = nullptr);
    // A text made already.
    explicit BackgroundCopy(std::string madeText) : m_text(std::move(madeText)), m_done(true) { }
    // Stops the text where it is and waits for the thread, a few milliseconds at most.
    ~BackgroundCopy();
    BackgroundCopy(const BackgroundCopy &) = delete;
    BackgroundCopy &operator=(const BackgroundCopy &) = delete;

    bool done() const { return m_done.load(std::memory_order_acquire); }
    // The text; waits until it is made.
    const std::string &text();

    // The grid rows the ranges come to, each once, in shown order.
    static std::vector<int> gridRowsOf(std::vector<std::pair<int, int>> shownRanges, const std::vector<int> &order);

private:
    std::mutex m_mutex;
    std::condition_variable m_made;
    std::string m_text;
    std::atomic<bool> m_done{false};
    std::jthread m_thread; // last: it is stopped and joined before the rest goes
};

} // namespace pricelist
