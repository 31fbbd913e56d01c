// Exporting a million compared rows (eight columns) through the real main window on the
// offscreen platform, as CSV and as an Excel workbook. Each step runs from the command until
// the file is written, with the longest gap between the ticks of a 1 ms timer meanwhile (how
// long the window did not answer) and how far the process's resident memory rose above what
// it was before the export.
//
//   export_benchmark [--runs N] [LINES]      (default: 3 runs of 1000000 lines)

#include "app/Application.h"
#include "ChildRuns.h"
#include "compare/ComparisonController.h"
#include "grid/PriceGridModel.h"
#include "PriceListGenerator.h"
#include "app/Unit1.h"
#include "WindowTiming.h"
#include "export/ExportController.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using pricelist::bench::residentMiB;

// One child run: loads and compares the lists once, then exports both formats from the same
// window, so the workbook's starting memory includes whatever the CSV export left resident. The
// figures go to stdout as ROWS, STEP and SIZE lines, which main picks apart; a return of 1 makes
// main give up.
int runOnce(int argc, char **argv, const std::string &newer, const std::string &older, const std::string &folder)
{
    pricelist::bench::RunWindow run(argc, argv);
    TForm1 &form = run.form;
    pricelist::bench::loadClosingTheMessage(form, QString::fromStdString(newer));
    ComparisonController *comparison = form.comparisonController();
    comparison->compareWith(QString::fromStdString(older));
    // Sleeps until an event arrives instead of spinning; the comparison has to be complete before
    // its rows are counted or exported.
    while (comparison->reading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("ROWS %d\n", form.gridModel()->rowCount());

    ExportController *exporting = form.exportController();
    for (const auto &[name, format] : {std::pair{"CSV", pricelist::ExportFormat::Csv},
                                       std::pair{"workbook", pricelist::ExportFormat::Workbook}}) {
        const std::string path = folder + (format == pricelist::ExportFormat::Csv ? "/export.csv" : "/export.xlsx");
        const double before = residentMiB();
        // Starts at the baseline, so the reported growth cannot fall below zero.
        std::atomic<double> highest = before;
        std::atomic<bool> sampling = true;
        // Sampled on a thread of its own, so that readings go on while the window's thread is
        // busy. A peak shorter than the 5 ms pause can be missed.
        std::thread sampler([&] {
            while (sampling) {
                highest = std::max(highest.load(), residentMiB());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        bool finished = false;
        // Connected before the export starts, so that even an early signal is caught. The lambda
        // refers to this round's `finished`, so it is disconnected before that variable goes away.
        const auto connection = QObject::connect(exporting, &ExportController::exportFinished, [&] { finished = true; });
        const pricelist::bench::StepTiming timing = pricelist::bench::timeStep(
            [&] { exporting->exportShownRowsTo(QString::fromStdString(path), format); }, [&] { return finished; });
        QObject::disconnect(connection);
        // Cleared before the join, which would otherwise wait forever. After the join `highest` no
        // longer changes.
        sampling = false;
        sampler.join();
        // An export counts as done only if it left no message and its file is there.
        if (!exporting->lastMessage().isEmpty() || !std::filesystem::exists(path)) {
            std::fprintf(stderr, "%s\n", qPrintable(exporting->lastMessage()));
            return 1;
        }
        std::printf("STEP %s %.3f\n", name, std::chrono::duration<double, std::milli>(timing.total).count());
        std::printf("STEP %s, longest gap between 1 ms ticks %.3f\n", name,
                    std::chrono::duration<double, std::milli>(timing.longestGap).count());
        std::printf("STEP %s, resident memory growth (MiB) %.1f\n", name, highest.load() - before);
        std::printf("SIZE %s %.1f\n", name, double(std::filesystem::file_size(path)) / (1024.0 * 1024.0));
        std::fflush(stdout);
        // All runs write to the same folder, so a file left here could pass the existence check of
        // a later run.
        std::filesystem::remove(path);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must match the command built below: the flag, both lists and the folder make argc 5.
    if (argc == 5 && std::string(argv[1]) == "--run")
        return runOnce(argc, argv, argv[2], argv[3], argv[4]);

    int runs = 3;
    long long lines = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            lines = std::max(10LL, std::atoll(argv[i]));
    }
    // The process id keeps benchmarks running at the same time out of each other's folders.
    const auto folder = std::filesystem::temp_directory_path() / ("export-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string newer = (folder / "neu.txt").string();
    const std::string older = (folder / "alt.txt").string();
    pricelist::bench::writeComparedPriceLists(newer, older, lines);

    pricelist::bench::NamedFigures figures;
    std::map<std::string, double> sizes;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        // The single quotes keep paths with spaces in one piece for the shell.
        const std::string command = std::string("'") + argv[0] + "' --run '" + newer + "' '" + older + "' '"
                                    + folder.string() + "' 2>/dev/null";
        const int status = pricelist::bench::runChild(command, [&](const std::string &text) {
            if (pricelist::bench::addKeyedFigure(text, "STEP", figures))
                return;
            const auto space = text.rfind(' ');
            // "SIZE workbook 61.5" has its last space at 13, so the name is the 8 characters from
            // 5 and the number starts at 14. Each run overwrites the size and the row count, so
            // the last run's are printed.
            if (text.rfind("SIZE ", 0) == 0)
                sizes[text.substr(5, space - 5)] = std::atof(text.c_str() + space + 1);
            else if (text.rfind("ROWS ", 0) == 0)
                rows = std::atoi(text.c_str() + 5);
        });
        if (status != 0) {
            std::fprintf(stderr, "a run failed\n");
            std::filesystem::remove_all(folder);
            return 1;
        }
    }
    std::filesystem::remove_all(folder);

    std::printf("%d compared rows of eight columns exported; %d runs, min / median / max\n", rows, runs);
    // The map is ordered by name, which puts "CSV" before "workbook".
    for (const auto &[name, size] : sizes)
        std::printf("%s file: %.1f MiB\n", name.c_str(), size);
    std::printf("\n");
    for (const std::string &step : figures.order)
        std::printf("%-58s %s\n", step.c_str(), pricelist::bench::minMedianMax(figures.values[step], "%8.1f").c_str());
    return 0;
}
