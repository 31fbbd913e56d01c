// The price history in the core: a shown list of a million lines against 2, 6 and 12 older
// lists of a million lines each (the older list of writeComparedPriceLists, copied under
// dated names: 10 % of the prices changed, 1 % of the articles new and as many gone), read on
// two threads.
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
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MaxOlderLists = 12;

std::string olderName(int index)
{
    // Half-yearly lists from January 2019 on, the shown one after them all.
    char name[40];
    std::snprintf(name, sizeof name, "preise-%04d-%02d.txt", 2019 + index / 2, index % 2 == 0 ? 1 : 7);
    return name;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of all the process's threads so far: on a machine whose cores are shared, the
// figure that does not depend on what else runs.
double processorSeconds()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The peak resident memory since it was last reset, in MiB; the process's whole peak where the
// system does not tell it.
double peakSinceResetMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return pricelist::bench::peakResidentMiB();
}

bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

int runChild(int count, const std::string &dir)
{
    auto host = std::make_unique<pricelist::PlainTableHost>();
    host->keepStatusHistory = false;
    host->oneLinePerTurn = false;
    host->rowsAsRead = false;
    pricelist::PriceRecord record;
    {
        pricelist::PriceListLoader loader(*host, record);
        const std::string shownPath = dir + "/preise-2025-03.txt";
        const pricelist::LoadOutcome outcome = host->loadToEnd(loader, pricelist::ChosenFile{shownPath, shownPath});
        if (outcome.result != pricelist::LoadResult::Loaded)
            throw std::runtime_error("the shown list did not load");
    }
    record.releaseLargeBuffers();
    ::malloc_trim(0);
    const pricelist::PriceTable &table = host->table;
    const pricelist::HistoryFile shown{dir + "/preise-2025-03.txt", "preise-2025-03.txt", {2025, 3, 1}};
    std::vector<pricelist::HistoryFile> older;
    for (int i = 0; i < count; ++i)
        older.push_back(pricelist::HistoryFile::of(dir + "/" + olderName(i), olderName(i)));

    const double before = pricelist::bench::residentMiB();
    const bool reset = resetPeak();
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
        if (argc == 4 && std::string_view(argv[1]) == "--child")
            return runChild(std::atoi(argv[2]), argv[3]);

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
        pricelist::bench::writeComparedPriceLists(dir + "/preise-2025-03.txt", dir + "/" + olderName(0), options.lines);
        const int most = *std::max_element(options.counts.begin(), options.counts.end());
        for (int i = 1; i < most; ++i)
            std::filesystem::copy_file(dir + "/" + olderName(0), dir + "/" + olderName(i));

        std::printf("articles of the shown list: %lld\n", pricelist::bench::articleCount(options.lines));
        for (const int count : options.counts) {
            pricelist::bench::NamedFigures figures;
            for (int run = 0; run < options.runs; ++run) {
                const std::string command = std::string(argv[0]) + " --child " + std::to_string(count) + " " + dir;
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
