#pragma once

#include "pricelist/BackgroundJob.h"
#include "pricelist/export/Export.h"

#include <chrono>
#include <memory>

namespace pricelist {

// An export on a thread of its own, so that the window goes on meanwhile; it holds the table
// and the comparison it reads (see ExportedRows).
class BackgroundExport
{
public:
    // The arguments are those of ExportedRows, whose rows are picked out on the thread too.
    // Going, it stops the export and waits for its thread: a few milliseconds while rows are
    // written; a workbook being compressed finishes that first. Called on the export's thread:
    // `whenDone` once done() (see BackgroundJob), `whenProgressed` when rowsWritten() or
    // finishing() have moved, at most every PacedReport::Interval while rows are written.
    BackgroundExport(std::shared_ptr<const PriceTable> table, std::shared_ptr<const PriceComparison> comparison,
                     std::vector<int> gridRows, ExportTarget target, JobReport whenDone = {},
                     JobReport whenProgressed = {}, std::shared_ptr<const HistoryColumns> history = nullptr);

    // Leaves no file behind, however far the export has come.
    void stop() { m_job.requestStop(); }
    bool done() const { return m_job.done(); }
    // Waits at most `timeout` for the export to end; true if it has.
    bool waitFor(std::chrono::milliseconds timeout) { return m_job.waitFor(timeout); }
    // Valid once done().
    const ExportOutcome &outcome() const { return m_job.result(); }

    // The rows given, which may be one more than those written: an empty grid's empty row.
    std::size_t rowCount() const { return m_rowCount; }
    std::size_t rowsWritten() const { return m_progress.rowsWritten.load(std::memory_order_relaxed); }
    // The rows are read: the table is no longer looked at, the file is being put together.
    bool finishing() const { return m_progress.finishing.load(std::memory_order_acquire); }

private:
    std::size_t m_rowCount;
    ExportProgress m_progress;
    BackgroundJob<ExportOutcome> m_job; // last: it is stopped and joined before the rest goes
};

} // namespace pricelist
