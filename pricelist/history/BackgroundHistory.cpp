/*
 * Runs the work as a single lambda handed to the job: describe the shown and older files, read
 * them into a history, then build the grid columns from it. Wherever a stop cuts this short the
 * result is a null pointer, so half-made columns never leave it.
 */
#include "pricelist/history/BackgroundHistory.h"

#include <utility>

namespace pricelist {

BackgroundHistory::BackgroundHistory(std::shared_ptr<const PriceTable> shown, Chosen shownFile,
                                     std::vector<Chosen> older, JobReport whenDone, JobReport whenProgressed,
                                     unsigned threads, const TextAdvances &advances)
{
    // The lambda takes over the strings and callbacks because the constructor returns before the
    // work ends; it is mutable so that the paths can be moved on from its captures.
    m_job.start(
        [this, shown = std::move(shown), shownFile = std::move(shownFile), older = std::move(older),
         whenProgressed = std::move(whenProgressed), threads, advances](const std::stop_token &stop) mutable {
            const HistoryFile shownList = HistoryFile::of(std::move(shownFile.path), std::move(shownFile.name));
            std::vector<HistoryFile> olderLists;
            olderLists.reserve(older.size());
            for (Chosen &list : older) {
                if (stop.stop_requested())
                    return std::shared_ptr<const HistoryColumns>();
                olderLists.push_back(HistoryFile::of(std::move(list.path), std::move(list.name)));
            }
            std::optional<PriceHistory> history =
                PriceHistory::read(*shown, shownList, olderLists, stop, &m_progress, whenProgressed, threads);
            if (!history)
                return std::shared_ptr<const HistoryColumns>();
            auto columns = std::make_shared<const HistoryColumns>(
                std::make_shared<const PriceHistory>(std::move(*history)), *shown, stop, advances);
            // A constructor cannot return failure, so a stop during the building shows only here.
            if (!columns->complete())
                return std::shared_ptr<const HistoryColumns>();
            return std::shared_ptr<const HistoryColumns>(std::move(columns));
        },
        std::move(whenDone));
}

} // namespace pricelist
