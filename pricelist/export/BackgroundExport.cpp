#include "pricelist/export/BackgroundExport.h"

namespace pricelist {

BackgroundExport::BackgroundExport(std::shared_ptr<const PriceTable> table,
                                   std::shared_ptr<const PriceComparison> comparison, std::vector<int> gridRows,
                                   ExportTarget target)
    : m_rowCount(gridRows.size())
{
    m_thread = std::jthread([this, table = std::move(table), comparison = std::move(comparison),
                             gridRows = std::move(gridRows), target = std::move(target)](std::stop_token stop) mutable {
        const ExportedRows rows(std::move(table), std::move(comparison), std::move(gridRows));
        const ExportOutcome outcome = exportRows(rows, target, stop, m_progress);
        {
            const std::lock_guard lock(m_mutex);
            m_outcome = outcome;
            m_done.store(true, std::memory_order_release);
        }
        m_ended.notify_all();
    });
}

BackgroundExport::~BackgroundExport()
{
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool BackgroundExport::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_ended.wait_for(lock, timeout, [this] { return m_done.load(std::memory_order_relaxed); });
}

} // namespace pricelist
