// The price history in the core: a shown list of a million lines against 2, 6 and 12 older
// lists of a million lines each (writeHistoryPriceLists: monthly names, each list with 10 % of
// the prices changed, 1 % of the articles new and as many gone, in articles of its own), read
// on two threads.
//
// Each measurement runs in a process of its own, which loads the shown list with the loader,
// then takes its resident memory and resets its peak (/proc/self/clear_refs), so that the peak
// it reports is what the history added above the shown list. Printed per count of lists,
// min / median / max of the runs:
//
//   read         PriceHistory::read, wall time, and the processor time of all its threads
//   since        SinceColumn::make
//   sort         SinceSort and its ascending rows
//   peak added   the peak resident memory above the loaded shown list, MiB
//   per article  that, in bytes per article of the shown list per older list
//
// Options: --lines=N (default 1000000), --list-dir=DIR (default $TMPDIR or /tmp), --runs=N
// (default 3), then the counts of older lists (default 2 6 12). The lists are removed at the end.

#include "ChildRuns.h"
#include "PlainTableHost.h"
#include "PriceListGenerator.h"

#include "pricelist/history/PriceHistory.h"
#include "pricelist/read/Loader.h"
#include "pricelist/read/PriceRecord.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MaxOlderLists = 12;

std::string fileName(const std::string &path)
{
    return std::filesystem::path(path).filename().string();
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using pricelist::bench::peakSinceResetMiB;
using pricelist::bench::processorSeconds;

// One run on the lists in `dir`, written for `written` older lists: the `count` latest are read.
int runChild(int count, int written, const std::string &dir)
{
    const pricelist::bench::HistoryLists lists = pricelist::bench::historyListPaths(dir, written);
    auto host = std::make_unique<pricelist::PlainTableHost>();
    host->keepStatusHistory = false;
    host->oneLinePerTurn = false;
    host->rowsAsRead = false;
    pricelist::PriceRecord record;
    {
        pricelist::PriceListLoader loader(*host, record);
        const pricelist::LoadOutcome outcome = host->loadToEnd(loader, pricelist::ChosenFile{lists.shown, lists.shown});
        if (outcome.result != pricelist::LoadResult::Loaded)
            throw std::runtime_error("the shown list did not load");
    }
    record.releaseLargeBuffers();
    ::malloc_trim(0);
    const pricelist::PriceTable &table = host->table;
    const pricelist::HistoryFile shown = pricelist::HistoryFile::of(lists.shown, fileName(lists.shown));
    std::vector<pricelist::HistoryFile> older;
    for (int i = written - count; i < written; ++i) {
        const std::string &path = lists.older[static_cast<std::size_t>(i)];
        older.push_back(pricelist::HistoryFile::of(path, fileName(path)));
    }

    const double before = pricelist::bench::residentMiB();
    const bool reset = pricelist::bench::resetPeakResident();
    Clock::time_point start = Clock::now();
    const double processorStart = processorSeconds();
    pricelist::HistoryProgress progress;
    const std::optional<pricelist::PriceHistory> history =
        pricelist::PriceHistory::read(table, shown, older, {}, &progress, {}, 2);
    const double readSeconds = secondsSince(start);
    const double readProcessorSeconds = processorSeconds() - processorStart;
    if (!history || history->lists().size() != static_cast<std::size_t>(count) + 1)
        throw std::runtime_error("an older list was not read");
    const double peakAfterRead = peakSinceResetMiB();

    start = Clock::now();
    const std::optional<pricelist::SinceColumn> since = pricelist::SinceColumn::make(*history, table);
    const double sinceSeconds = secondsSince(start);
    start = Clock::now();
    const pricelist::SinceSort sort(*since);
    const std::vector<int> rows = sort.rows(pricelist::SortDirection::Ascending);
    const double sortSeconds = secondsSince(start);

    long long percents = 0, added = 0;
    for (int row = 1; row < since->rowCount(); ++row) {
        percents += since->kind(row) == pricelist::SinceColumn::Kind::Percent;
        added += since->kind(row) == pricelist::SinceColumn::Kind::New;
    }
    const double articles = static_cast<double>(table.rowCount() - 1);
    const double addedMiB = peakAfterRead - before;
    std::printf("FIGURE read_s %.3f\n", readSeconds);
    std::printf("FIGURE read_processor_s %.3f\n", readProcessorSeconds);
    std::printf("FIGURE since_s %.3f\n", sinceSeconds);
    std::printf("FIGURE sort_s %.3f\n", sortSeconds);
    std::printf("FIGURE peak_added_MiB %.1f\n", addedMiB);
    std::printf("FIGURE bytes_per_article_per_list %.2f\n", addedMiB * 1024 * 1024 / articles / count);
    std::printf("FIGURE lines_read %lld\n", progress.lines.load());
    std::printf("FIGURE percent_rows %lld\n", percents);
    std::printf("FIGURE new_rows %lld\n", added);
    std::printf("FIGURE peak_is_the_history %d\n", reset ? 1 : 0);
    std::printf("FIGURE sorted_rows %zu\n", rows.size());
    return 0;
}

struct Options
{
    long long lines = 1'000'000;
    std::string listDir;
    int runs = 3;
    std::vector<int> counts;
};

bool takeOption(std::string_view argument, std::string_view name, std::string &value)
{
    if (argument.size() <= name.size() || argument.substr(0, name.size()) != name || argument[name.size()] != '=')
        return false;
    value.assign(argument.substr(name.size() + 1));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        if (argc == 5 && std::string_view(argv[1]) == "--child")
            return runChild(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);

        Options options;
        const char *tmp = std::getenv("TMPDIR");
        options.listDir = tmp && *tmp ? tmp : "/tmp";
        for (int i = 1; i < argc; ++i) {
            std::string value;
            if (takeOption(argv[i], "--lines", value))
                options.lines = std::max(2LL, std::atoll(value.c_str()));
            else if (takeOption(argv[i], "--list-dir", value))
                options.listDir = value;
            else if (takeOption(argv[i], "--runs", value))
                options.runs = std::max(1, std::atoi(value.c_str()));
            else if (const int count = std::atoi(argv[i]); count >= 1 && count <= MaxOlderLists)
                options.counts.push_back(count);
            else
                throw std::invalid_argument(std::string("unknown argument ") + argv[i]);
        }
        if (options.counts.empty())
            options.counts = {2, 6, 12};

        std::string pattern = options.listDir + "/pricelist-history-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder in " + options.listDir);
        const std::string dir = pattern;
        struct Remove
        {
            std::string dir;
            ~Remove() { std::filesystem::remove_all(dir); }
        } remove{dir};

        std::printf("generating the lists (%lld lines each) in %s\n", options.lines, dir.c_str());
        std::fflush(stdout);
        const int most = *std::max_element(options.counts.begin(), options.counts.end());
        pricelist::bench::writeHistoryPriceLists(pricelist::bench::historyListPaths(dir, most), options.lines);

        std::printf("articles of the shown list: %lld\n", pricelist::bench::articleCount(options.lines));
        for (const int count : options.counts) {
            pricelist::bench::NamedFigures figures;
            for (int run = 0; run < options.runs; ++run) {
                const std::string command =
                    std::string(argv[0]) + " --child " + std::to_string(count) + " " + std::to_string(most) + " " + dir;
                const int status = pricelist::bench::runChild(command, [&figures](const std::string &line) {
                    if (!pricelist::bench::addKeyedFigure(line, "FIGURE", figures))
                        std::printf("  %s\n", line.c_str());
                });
                if (status != 0)
                    throw std::runtime_error("a run failed: " + command);
            }
            std::printf("%d older lists (min / median / max of %d runs):\n", count, options.runs);
            for (const std::string &name : figures.order) {
                std::vector<double> values = figures.values[name];
                std::sort(values.begin(), values.end());
                std::printf("  %-28s %10.3f %10.3f %10.3f\n", name.c_str(), values.front(), values[values.size() / 2],
                            values.back());
            }
            std::fflush(stdout);
        }
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
