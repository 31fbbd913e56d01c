// The price history through the real main window on the offscreen platform: a shown list of
// LINES lines loaded through the window, then 2, 6 and 12 older lists of LINES lines each
// (writeHistoryPriceLists: monthly lists "preise-2014-01.txt" and on, each with one price in
// ten changed and one article in a hundred gone, in articles of its own) read beside it, as the
// dialog's OK starts them. Each step runs from the input until the window shows its result:
//
//   history shown        from readOlderLists to the chart's dock and the columns "Verlauf" and
//                        "seit" in the grid: the lists read on two threads, the columns made,
//                        the grid and the dock painted
//   sort by seit         a click on its caption, then the other direction
//   chart follows a row  a row made current (spread over the list) until the chart has its
//                        article and is painted
//
// with the longest gap between the ticks of a 1 ms timer meanwhile (how long the window did not
// answer; for the history also when it ended, which tells the window's own part from the
// reading's), the processor time of all threads while the history was read, and memory: the peak
// resident memory above what the process had with the shown list loaded (the peak is reset
// there, /proc/self/clear_refs), and what stays resident once the history is shown.
//
//   history_benchmark [--lists 2,6,12] [--runs N] [--list-dir DIR] [LINES]
//
// Default: 3 runs of each count, 1000000 lines a list. Every run is a process of its own, so
// that its peak memory is its own. The lists (13 of about 100 MB for 12 older lists) are written
// once; with --list-dir they are written into DIR unless it already holds them, and kept there
// for the next time, else into a folder of their own that is removed at the end. Before the
// runs every list is read once, so that all runs read them from the page cache.
//
//   history_benchmark --run COUNT WRITTEN DIR
//
// is one run on the lists in DIR (written for WRITTEN older lists; the COUNT latest are read),
// as the runs are made; to profile one: perf record -g history_benchmark --run 12 12 DIR

#include "ChildRuns.h"
#include "grid/PriceGridModel.h"
#include "grid/PriceGridView.h"
#include "history/PriceHistoryChart.h"
#include "history/PriceHistoryController.h"
#include "PriceListGenerator.h"
#include "sort/RowOrderController.h"
#include "app/Unit1.h"
#include "WindowTiming.h"

#include "pricelist/history/HistoryColumns.h"
#include "pricelist/history/PriceHistory.h"

#include <QDockWidget>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pricelist::bench::measureStep;
using pricelist::bench::peakSinceResetMiB;
using pricelist::bench::processorSeconds;
using pricelist::bench::reportStep;
using pricelist::bench::residentMiB;
using pricelist::bench::waitInWindow;

// Beside the lists in a kept folder: how many lines and older lists they were written for.
constexpr const char *WrittenStamp = "history-lists-written.txt";

void reportMemory(const std::string &what, double mib)
{
    std::printf("MEMORY %s %.1f\n", what.c_str(), mib);
    std::fflush(stdout);
}

int runOnce(int argc, char **argv, int count, int written, const std::string &dir)
{
    const pricelist::bench::HistoryLists lists = pricelist::bench::historyListPaths(dir, written);
    QStringList older;
    for (int i = written - count; i < written; ++i)
        older << QString::fromStdString(lists.older[static_cast<std::size_t>(i)]);

    pricelist::bench::RunWindow run(argc, argv);
    TForm1 &form = run.form;
    pricelist::bench::loadClosingTheMessage(form, QString::fromStdString(lists.shown));
    // What the load leaves to do after its message, done before the history is asked for.
    while (form.working())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    waitInWindow(300);

    PriceHistoryController *history = form.historyController();
    RowOrderController *order = form.rowOrder();
    const int rows = form.gridModel()->rowCount();
    const double before = residentMiB();
    const bool peakReset = pricelist::bench::resetPeakResident();
    reportMemory("resident with the shown list loaded", before);

    const double processorStart = processorSeconds();
    const pricelist::bench::StepTiming shown =
        pricelist::bench::timeStep([&] { history->readOlderLists(older); }, [&] { return !history->reading(); });
    const double processorSpent = processorSeconds() - processorStart;
    reportStep("history shown", shown.total);
    reportStep("history shown, longest gap between 1 ms ticks", shown.longestGap);
    // Near the whole time when the window's own part, showing the history, held it longest.
    reportStep("history shown, when that gap ended", shown.longestGapEnd);
    reportStep("history shown, the input itself", shown.input);
    if (!history->showing() || !form.HistoryDock1->isVisible() || !history->history()
        || history->history()->lists().size() != static_cast<std::size_t>(count) + 1) {
        std::fprintf(stderr, "the history of %d older lists is not shown\n", count);
        return 1;
    }
    std::printf("STEP history shown, processor time of all threads %.3f\n", processorSpent * 1000.0);
    const double peak = peakSinceResetMiB();
    reportMemory("peak resident above the shown list", peak - before);
    reportMemory("resident above the shown list, the history shown", residentMiB() - before);
    // Of that, what the grid's two columns hold beside the prices: the texts of "seit" as a
    // table, and the column's values (eight bytes a row).
    const pricelist::HistoryColumns &columns = *form.gridModel()->historyColumns();
    reportMemory("  of it the columns' text table", double(columns.texts.bytesReserved()) / (1024.0 * 1024.0));
    reportMemory("  of it the values of seit", double(columns.since->rowCount()) * 8.0 / (1024.0 * 1024.0));
    const double articles = double(rows - 1);
    std::printf("PER_ARTICLE %.2f\n", (peak - before) * 1024.0 * 1024.0 / articles / count);
    std::printf("PEAK_RESET %d\n", peakReset ? 1 : 0);
    std::printf("ROWS %d\n", rows);
    std::printf("CAPTION %s\n",
                qPrintable(form.gridModel()->headerData(pricelist::SinceChangeColumn, Qt::Horizontal).toString()));
    std::fflush(stdout);

    const auto sorted = [&] { return !order->working(); };
    measureStep("sort by seit, first", [&] { order->sortByColumn(pricelist::SinceChangeColumn); }, sorted);
    measureStep("sort by seit, other direction", [&] { order->sortByColumn(pricelist::SinceChangeColumn); }, sorted);

    // The chart follows the current row: ten rows spread over the list.
    PriceGridView *grid = form.StringGrid1;
    PriceHistoryChart *chart = form.HistoryChart1;
    for (int step = 1; step <= 10; ++step) {
        const int shownRow = int((long long)(rows - 1) * step / 11);
        const auto charted = [&] {
            return chart->series().articleName
                   == form.gridModel()->cellText(pricelist::NameColumn, grid->currentGridRow());
        };
        measureStep("chart follows a row change", [&] { grid->makeRowCurrent(shownRow); }, charted);
    }
    if (chart->series().points.size() != qsizetype(count) + 1) {
        std::fprintf(stderr, "the chart has %lld points, not %d\n", (long long)chart->series().points.size(), count + 1);
        return 1;
    }
    return 0;
}

// The system's load average of the last minute: what else the machine was doing.
double loadAverage()
{
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

// Reads the file once, so that the runs find it in the page cache.
void readThrough(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (file.read(buffer.data(), std::streamsize(buffer.size())) || file.gcount() > 0) {
    }
}

// The lists in `dir` if it holds them, written for at least `count` older lists of `lines`
// lines; else writes them. The count they were written for.
int writeOrReuse(const std::string &dir, long long lines, int count)
{
    const std::string stamp = dir + "/" + WrittenStamp;
    {
        std::ifstream file(stamp);
        long long writtenLines = 0;
        int written = 0;
        if (file >> writtenLines >> written && writtenLines == lines && written >= count) {
            std::printf("the lists of %d older lists of %lld lines in %s are used again\n", written, lines, dir.c_str());
            return written;
        }
    }
    std::filesystem::remove(stamp);
    std::printf("writing the shown list and %d older lists of %lld lines into %s\n", count, lines, dir.c_str());
    std::fflush(stdout);
    pricelist::bench::writeHistoryPriceLists(pricelist::bench::historyListPaths(dir, count), lines);
    std::ofstream(stamp) << lines << ' ' << count << '\n';
    return count;
}

std::vector<int> countsOf(const std::string &text)
{
    std::vector<int> counts;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (const int count = std::atoi(item.c_str()); count >= 1)
            counts.push_back(count);
    }
    return counts;
}

struct CountFigures
{
    pricelist::bench::NamedFigures steps;
    pricelist::bench::NamedFigures memory;
    std::vector<double> perArticle;
    std::vector<double> loads;
    std::string caption;
    int rows = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--run")
        return runOnce(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);

    int runs = 3;
    long long lines = 1'000'000;
    std::vector<int> counts{2, 6, 12};
    std::string listDir;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--lists" && i + 1 < argc)
            counts = countsOf(argv[++i]);
        else if (argument == "--list-dir" && i + 1 < argc)
            listDir = argv[++i];
        else
            lines = std::max(10LL, std::atoll(argv[i]));
    }
    if (counts.empty()) {
        std::fprintf(stderr, "--lists takes counts of older lists: 2,6,12\n");
        return 2;
    }
    const int most = *std::max_element(counts.begin(), counts.end());

    const bool keep = !listDir.empty();
    const std::filesystem::path folder =
        keep ? std::filesystem::path(listDir)
             : std::filesystem::temp_directory_path() / ("history-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    struct Remove
    {
        std::filesystem::path folder;
        bool keep;
        ~Remove()
        {
            if (!keep)
                std::filesystem::remove_all(folder);
        }
    } remove{folder, keep};
    const int written = writeOrReuse(folder.string(), lines, most);
    const pricelist::bench::HistoryLists lists = pricelist::bench::historyListPaths(folder.string(), written);
    readThrough(lists.shown);
    double olderMiB = 0;
    for (int i = written - most; i < written; ++i) {
        readThrough(lists.older[static_cast<std::size_t>(i)]);
        olderMiB += double(std::filesystem::file_size(lists.older[static_cast<std::size_t>(i)])) / (1024.0 * 1024.0);
    }

    std::vector<CountFigures> results(counts.size());
    for (std::size_t c = 0; c < counts.size(); ++c) {
        CountFigures &figures = results[c];
        for (int run = 0; run < runs; ++run) {
            figures.loads.push_back(loadAverage());
            const std::string command = std::string("'") + argv[0] + "' --run " + std::to_string(counts[c]) + " "
                                        + std::to_string(written) + " '" + folder.string() + "' 2>/dev/null";
            const int status = pricelist::bench::runChild(command, [&](const std::string &text) {
                if (pricelist::bench::addKeyedFigure(text, "STEP", figures.steps)
                    || pricelist::bench::addKeyedFigure(text, "MEMORY", figures.memory))
                    return;
                if (text.rfind("PER_ARTICLE ", 0) == 0)
                    figures.perArticle.push_back(std::atof(text.c_str() + 12));
                else if (text.rfind("ROWS ", 0) == 0)
                    figures.rows = std::atoi(text.c_str() + 5);
                else if (text.rfind("CAPTION ", 0) == 0)
                    figures.caption = text.substr(8);
                else if (text.rfind("PEAK_RESET 0", 0) == 0)
                    std::printf("NOTE: the peak could not be reset; it is the whole run's\n");
            });
            if (status != 0) {
                std::fprintf(stderr, "a run of %d older lists failed\n", counts[c]);
                return 1;
            }
        }
    }

    std::printf("\nShown list %lld lines; older lists of %lld lines (%.1f MiB for the %d latest); %d runs, "
                "min / median / max\n",
                lines, lines, olderMiB, most, runs);
    for (std::size_t c = 0; c < counts.size(); ++c) {
        CountFigures &figures = results[c];
        std::string loads;
        for (const double load : figures.loads) {
            char text[16];
            std::snprintf(text, sizeof text, " %.2f", load);
            loads += text;
        }
        std::printf("\n%d older lists, %d rows, caption \"%s\"; load average before each run:%s\n", counts[c],
                    figures.rows, figures.caption.c_str(), loads.c_str());
        for (const std::string &step : figures.steps.order)
            std::printf("  %-62s %s ms\n", step.c_str(),
                        pricelist::bench::minMedianMax(figures.steps.values[step], "%8.1f").c_str());
        for (const std::string &what : figures.memory.order)
            std::printf("  %-62s %s MiB\n", what.c_str(),
                        pricelist::bench::minMedianMax(figures.memory.values[what], "%8.1f").c_str());
        std::vector<double> perList;
        for (const double mib : figures.memory.values["peak resident above the shown list"])
            perList.push_back(mib * 1024.0 * 1024.0 / 1e6 / counts[c]);
        std::printf("  %-62s %s MB\n", "the peak above the shown list per older list",
                    pricelist::bench::minMedianMax(perList, "%8.1f").c_str());
        std::printf("  %-62s %s\n", "the peak in bytes per article per older list",
                    pricelist::bench::minMedianMax(figures.perArticle, "%8.2f").c_str());
    }
    return 0;
}
