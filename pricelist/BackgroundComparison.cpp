/*
 * Reads an older price list on its own thread and compares the newer table with it. run() loads
 * through a host that names the file and keeps what the loader reports, then compares and builds
 * the lists to show. The thread stores the outcome under the mutex before it sets m_done; take()
 * moves it out. One stop request ends both loading, through the host's isClosed(), and comparing.
 */
#include "pricelist/BackgroundComparison.h"

#include <utility>

namespace pricelist {

namespace {

// The loader's host for the older list: a table and the texts the loader has for the user,
// kept for the window to show once the thread is done.
class OlderListHost : public TableLoaderHost
{
public:
    OlderListHost(const ChosenFile &file, std::atomic<long long> *lineIndex, std::stop_token stop)
        : m_file(file), m_lineIndex(lineIndex), m_stop(std::move(stop))
    {
    }

    std::vector<std::string> messages;
    std::string statusText;

    std::optional<ChosenFile> choosePriceList() override { return m_file; }
    void setStatusText(std::string_view text) override { statusText = text; }
    void setProgress(long long lineIndex) override
    {
        if (m_lineIndex)
            m_lineIndex->store(lineIndex, std::memory_order_relaxed);
    }
    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    void processEvents() override { }
    bool isClosed() const override { return m_stop.stop_requested(); }

private:
    const ChosenFile &m_file;
    std::atomic<long long> *m_lineIndex;
    std::stop_token m_stop;
};

} // namespace

// The last three are built from the member, since madeComparison has been moved from; the class
// must declare comparison before them.
ComparedLists::ComparedLists(PriceTable olderTable, PriceComparison madeComparison)
    : older(std::move(olderTable)),
      comparison(std::move(madeComparison)),
      changeSort(comparison),
      previousPriceSort(pricelist::previousPriceSort(comparison)),
      changedRows(comparison.changedRows())
{
}

BackgroundComparison::BackgroundComparison(std::shared_ptr<const PriceTable> newer, int newerRowCount, ChosenFile older)
{
    // The closure owns a share of the newer table and its own ChosenFile, so both last as long as
    // the work.
    m_thread = std::jthread([this, newer = std::move(newer), newerRowCount, older = std::move(older)](std::stop_token stop) {
        Outcome outcome = run(*newer, newerRowCount, older, &m_lineIndex, stop);
        {
            const std::lock_guard lock(m_mutex);
            m_outcome = std::move(outcome);
        }
        m_done.store(true, std::memory_order_release);
    });
}

BackgroundComparison::~BackgroundComparison()
{
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

BackgroundComparison::Outcome BackgroundComparison::take()
{
    const std::lock_guard lock(m_mutex);
    Outcome outcome = std::move(m_outcome).value_or(Outcome{});
    // Moving out leaves the optional filled with a moved-from value; emptied, it gives a second
    // call a default Outcome.
    m_outcome.reset();
    return outcome;
}

BackgroundComparison::Outcome BackgroundComparison::run(const PriceTable &newer, int newerRowCount,
                                                        const ChosenFile &older, std::atomic<long long> *lineIndex,
                                                        std::stop_token stop)
{
    Outcome outcome;
    OlderListHost host(older, lineIndex, stop);
    PriceRecord record;
    PriceListLoader loader;
    outcome.result = loader.load(host, record).result;
    outcome.statusText = std::move(host.statusText);
    if (outcome.result != LoadResult::Loaded) {
        outcome.messages = std::move(host.messages);
        return outcome;
    }
    // A list that was read says so in the comparison's label, not in a message of its own.
    std::optional<PriceComparison> comparison = PriceComparison::compare(newer, host.table, stop, newerRowCount);
    // The result stays Loaded although lists is not set, so Loaded alone does not promise lists to
    // show.
    if (!comparison)
        return outcome;
    auto lists = std::make_shared<ComparedLists>(std::move(host.table), std::move(*comparison));
    // Building the lists takes no stop token, so a stop requested meanwhile is noticed only here.
    if (stop.stop_requested())
        return outcome;
    outcome.lists = std::move(lists);
    return outcome;
}

} // namespace pricelist
