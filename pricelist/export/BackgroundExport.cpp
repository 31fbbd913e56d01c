/*
 * Moves everything the export needs into one job, which picks out the rows and then writes them to
 * the target.
 */
#include "pricelist/export/BackgroundExport.h"

namespace pricelist {

BackgroundExport::BackgroundExport(std::shared_ptr<const PriceTable> table,
                                   std::shared_ptr<const PriceComparison> comparison, std::vector<int> gridRows,
                                   ExportTarget target, JobReport whenDone, JobReport whenProgressed,
                                   std::shared_ptr<const HistoryColumns> history)
    : m_rowCount(gridRows.size())
{
    // Set before the job starts, because the job's thread uses m_progress from then on. The lambda
    // keeps `this`, so the object must stay where it is while the job runs.
    m_progress.report = PacedReport(std::move(whenProgressed));
    m_job.start(
        [this, table = std::move(table), comparison = std::move(comparison), gridRows = std::move(gridRows),
         target = std::move(target), history = std::move(history)](const std::stop_token &stop) mutable {
            const ExportedRows rows(std::move(table), std::move(comparison), std::move(gridRows), std::move(history));
            return exportRows(rows, target, stop, m_progress);
        },
        std::move(whenDone));
}

} // namespace pricelist
