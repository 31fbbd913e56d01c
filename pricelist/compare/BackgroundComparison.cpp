#include "pricelist/compare/BackgroundComparison.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

namespace pricelist {

namespace {

// The loader's host for the older list: a table and the texts the loader has for the user,
// kept for the window to show once the thread is done. The list is read by the loader's own
// threads, as the window's is, while this one waits for them, looking at their progress now
// and then.
class OlderListHost final : public WaitingLoaderHost
{
public:
    OlderListHost(std::atomic<long long> *lineIndex, PacedReport *progress, std::stop_token stop)
        : m_lineIndex(lineIndex), m_progress(progress), m_stop(std::move(stop)),
          m_wakeOnStop(m_stop, [this] { wake(); })
    {
        stepEvery = std::chrono::milliseconds(5);
    }

    PriceTable table;
    std::vector<std::string> messages;
    std::string statusText;

    void clearCells() override { table.clearCells(); }
    void setRowCount(int rowCount) override { table.setRowCount(rowCount); }
    void setStatusText(std::string_view text) override { statusText = text; }
    void setProgress(long long lineIndex) override
    {
        if (m_lineIndex)
            m_lineIndex->store(lineIndex, std::memory_order_relaxed);
        if (m_progress)
            m_progress->changed();
    }
    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    bool showsRowsAsRead() const override { return false; }

private:
    bool isClosed() const override { return m_stop.stop_requested(); }
    PriceTable &workerTable() override { return table; }
    // Nobody sees the older list's columns: the comparison measures the cells it shows.
    void measureRow(const RowTexts &, ColumnWidths &) const override { }
    void rowsWritten(int, int) override { }
    void columnNeeds(int, int) override { }

    std::atomic<long long> *m_lineIndex;
    PacedReport *m_progress;
    std::stop_token m_stop;
    std::stop_callback<std::function<void()>> m_wakeOnStop;
};

} // namespace

ComparedLists::ComparedLists(PriceTable olderTable, PriceComparison madeComparison, const std::stop_token &stop,
                             unsigned threads, const TextAdvances &advances)
    : older(std::move(olderTable)),
      comparison(std::move(madeComparison)),
      changeSort(comparison, stop, threads),
      previousPriceSort(pricelist::previousPriceSort(comparison, stop, threads)),
      changedRows(comparison.changedRows(stop)),
      widestPreviousPrice(widestCell(comparison.addedColumns(), PriceComparison::PreviousPriceField, advances, stop)),
      widestChange(widestCell(comparison.addedColumns(), PriceComparison::ChangeField, advances, stop))
{
    m_complete = changeSort.complete() && previousPriceSort.complete() && !stop.stop_requested();
}

BackgroundComparison::BackgroundComparison(std::shared_ptr<const PriceTable> newer, int newerRowCount, ChosenFile older,
                                           const TextAdvances &advances, JobReport whenDone,
                                           JobReport whenProgressed)
    : m_progress(std::move(whenProgressed))
{
    m_job.start(
        [this, newer = std::move(newer), newerRowCount, older = std::move(older), advances](const std::stop_token &stop) {
            return run(*newer, newerRowCount, older, &m_lineIndex, stop, advances, &m_progress);
        },
        std::move(whenDone));
}

BackgroundComparison::Outcome BackgroundComparison::run(const PriceTable &newer, int newerRowCount,
                                                        const ChosenFile &older, std::atomic<long long> *lineIndex,
                                                        std::stop_token stop, const TextAdvances &advances,
                                                        PacedReport *progress)
{
    Outcome outcome;
    OlderListHost host(lineIndex, progress, stop);
    PriceRecord record;
    PriceListLoader loader(host, record);
    outcome.result = host.loadToEnd(loader, older).result;
    // The last line read is shown while the lists are compared.
    if (progress)
        progress->flush();
    outcome.statusText = std::move(host.statusText);
    if (outcome.result != LoadResult::Loaded) {
        outcome.messages = std::move(host.messages);
        return outcome;
    }
    // A list that was read says so in the comparison's label, not in a message of its own.
    std::optional<PriceComparison> comparison = PriceComparison::compare(newer, host.table, stop, newerRowCount);
    if (!comparison)
        return outcome;
    auto lists = std::make_shared<ComparedLists>(std::move(host.table), std::move(*comparison), stop,
                                                 std::max(1u, std::thread::hardware_concurrency()), advances);
    if (!lists->complete())
        return outcome;
    // The gone articles are shown from the older table's own rows: nothing is copied, and the
    // window takes them in one step.
    std::optional<PriceTable::LentRows> removed =
        PriceTable::lendRows(std::shared_ptr<const PriceTable>(lists, &lists->older), lists->comparison.removedRows(),
                             lists->comparison.newerRowCount(), stop);
    if (!removed || stop.stop_requested())
        return outcome;
    outcome.removedRows = std::move(*removed);
    outcome.lists = std::move(lists);
    return outcome;
}

} // namespace pricelist
