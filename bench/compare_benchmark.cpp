// Comparing a list with an older one through the real main window on the offscreen platform:
// two generated lists of LINES lines each (10 % of the prices changed, 1 % of the articles new
// and as many gone). Each step runs from the user's input until the window shows its result:
//
//   compare              from the older list's OK in the dialog to the label and the marked
//                        grid: reading the older list, comparing, the grid's new rows and columns
//   sort by Änderung     a click on its caption; then the other direction; then the file order
//   Nur Änderungen on    the check box; then off again
//
// with the longest gap between the ticks of a 1 ms timer meanwhile (how long the window did
// not answer), and the process's peak memory against the two files together.
//
//   compare_benchmark [--runs N] [LINES]      (default: 5 runs of 1000000 lines)
//
// With --disjoint the older list has twice as many lines and shares no article with the newer
// one: every row is "neu" or "entfallen", the most the window has to take in. Besides the steps
// above it times
//
//   close                the comparison's bar closed: back to the list alone
//   stop at T ms         Escape while the older list is read or compared, T ms after its OK
//                        (at fixed times and at fractions of a whole comparison's time): how
//                        long the key held the window, and the longest gap
//   window closed while comparing   the window's close (F12), 80 % through a comparison, and
//                        apart from it the window's end, which frees both lists
//
// and the resident memory before the first comparison, after each of four comparisons closed
// again, and after comparing four times without closing, with the table's own bytes.
//
//   compare_benchmark --disjoint [--runs N] [LINES]   (default: 3 runs of 1000000 lines)
//
// Every run is a process of its own, so that its peak memory is its own.

#include "app/Application.h"
#include "BenchmarkCommon.h"
#include "ChildRuns.h"
#include "compare/ComparisonBar.h"
#include "compare/ComparisonController.h"
#include "grid/PriceGridModel.h"
#include "PriceListGenerator.h"
#include "sort/RowOrderController.h"
#include "app/Unit1.h"
#include "WindowTiming.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

#include <fstream>
#include <thread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using pricelist::bench::measureStep;
using pricelist::bench::reportStep;

using pricelist::bench::residentMiB;

// The process's anonymous resident memory now (its data, without the program's and
// libraries' pages), in MiB.
double anonymousResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0)
            return std::atof(line.c_str() + 8) / 1024.0;
    }
    return 0;
}

void reportMemory(const std::string &what, double mib)
{
    std::printf("MEMORY %s %.1f\n", what.c_str(), mib);
    std::fflush(stdout);
}

using pricelist::bench::waitInWindow;

// Memory is measured this long after the step, as a person would look: what the window no
// longer shows is given back on another thread.
constexpr double MemorySettles = 300;

// Escape `delayMs` after the comparison began: how long the key held the window.
void stopAfter(TForm1 &form, const std::string &older, double delayMs, const std::string &step)
{
    ComparisonController *comparison = form.comparisonController();
    comparison->compareWith(QString::fromStdString(older));
    waitInWindow(delayMs);
    if (!comparison->reading()) {
        std::printf("NOTE %s: the comparison was done before the key\n", step.c_str());
        comparison->close();
        return;
    }
    // What Escape and the bar's close button run.
    measureStep(step, [&] { comparison->close(); }, [&] { return !comparison->reading(); });
    if (comparison->comparing())
        comparison->close();
}

int runDisjoint(int argc, char **argv, const std::string &newer, const std::string &older)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->resize(1200, 800);
    form->show();

    pricelist::bench::loadClosingTheMessage(*form, QString::fromStdString(newer));
    QApplication::processEvents();
    ComparisonController *comparison = form->comparisonController();
    RowOrderController *order = form->rowOrder();
    const auto tableMiB = [&] { return double(form->gridModel()->table().bytesReserved()) / (1024.0 * 1024.0); };
    reportMemory("resident before comparing", residentMiB());
    reportMemory("anonymous resident before comparing", anonymousResidentMiB());
    reportMemory("table before comparing", tableMiB());

    const auto start = Clock::now();
    measureStep("compare", [&] { comparison->compareWith(QString::fromStdString(older)); },
                [&] { return !comparison->reading(); });
    const double compareMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!comparison->comparing())
        return 1;
    std::printf("LABEL %s\n", qPrintable(form->ComparisonBar1->text()));
    std::printf("ROWS %d\n", form->gridModel()->rowCount());
    reportMemory("resident while comparing", residentMiB());

    const auto sorted = [&] { return !order->working(); };
    measureStep("sort by Änderung, first", [&] { order->sortByColumn(pricelist::ChangeColumn); }, sorted);
    measureStep("sort by Änderung, other direction", [&] { order->sortByColumn(pricelist::ChangeColumn); }, sorted);
    measureStep("sort by Änderung, back to file order", [&] { order->sortByColumn(pricelist::ChangeColumn); }, sorted);
    auto *onlyChanges = form->ComparisonBar1->findChild<QCheckBox *>(QStringLiteral("OnlyChangesBox"));
    measureStep("Nur Änderungen on", [&] { onlyChanges->click(); }, sorted);
    std::printf("SHOWN_CHANGES %d\n", form->gridModel()->rowCount());
    measureStep("Nur Änderungen off", [&] { onlyChanges->click(); }, sorted);
    measureStep("close", [&] { comparison->close(); }, [] { return true; });
    waitInWindow(MemorySettles);
    reportMemory("resident after close 1", residentMiB());
    reportMemory("anonymous resident after close 1", anonymousResidentMiB());
    reportMemory("table after close 1", tableMiB());
    for (int round = 2; round <= 4; ++round) {
        measureStep("compare again", [&] { comparison->compareWith(QString::fromStdString(older)); },
                    [&] { return !comparison->reading(); });
        measureStep("close", [&] { comparison->close(); }, [] { return true; });
        waitInWindow(MemorySettles);
        reportMemory("resident after close " + std::to_string(round), residentMiB());
        reportMemory("anonymous resident after close " + std::to_string(round), anonymousResidentMiB());
        reportMemory("table after close " + std::to_string(round), tableMiB());
    }
    for (int round = 1; round <= 4; ++round) {
        measureStep("compare again", [&] { comparison->compareWith(QString::fromStdString(older)); },
                    [&] { return !comparison->reading(); });
        waitInWindow(MemorySettles);
        reportMemory("resident after comparing without closing " + std::to_string(round), residentMiB());
        reportMemory("table after comparing without closing " + std::to_string(round), tableMiB());
    }
    comparison->close();

    for (const double delay : {450.0, 600.0, 750.0})
        stopAfter(*form, older, delay, "stop at " + std::to_string(int(delay)) + " ms");
    for (const double share : {0.2, 0.4, 0.6, 0.7, 0.8, 0.85, 0.9, 0.95})
        stopAfter(*form, older, compareMs * share, "stop at " + std::to_string(int(share * 100)) + " % of a comparison");

    comparison->compareWith(QString::fromStdString(older));
    waitInWindow(compareMs * 0.8);
    const auto closing = Clock::now();
    form->close();
    reportStep("window closed (F12) while comparing, at 80 %", Clock::now() - closing);
    const auto destroying = Clock::now();
    form.reset();
    reportStep("then the window destroyed, its lists freed", Clock::now() - destroying);
    Form1 = nullptr;
    std::printf("PEAK %.1f\n", pricelist::bench::peakResidentMiB());
    return 0;
}

int runOnce(int argc, char **argv, const std::string &newer, const std::string &older)
{
    pricelist::bench::RunWindow run(argc, argv);
    TForm1 &form = run.form;

    pricelist::bench::loadClosingTheMessage(form, QString::fromStdString(newer));
    QApplication::processEvents();

    ComparisonController *comparison = form.comparisonController();
    RowOrderController *order = form.rowOrder();
    measureStep("compare", [&] { comparison->compareWith(QString::fromStdString(older)); },
                [&] { return !comparison->reading(); });
    if (!comparison->comparing())
        return 1;
    std::printf("LABEL %s\n", qPrintable(form.ComparisonBar1->text()));
    std::printf("ROWS %d\n", form.gridModel()->rowCount());

    const auto sorted = [&] { return !order->working(); };
    measureStep("sort by Änderung, first", [&] { order->sortByColumn(pricelist::ChangeColumn); }, sorted);
    measureStep("sort by Änderung, other direction", [&] { order->sortByColumn(pricelist::ChangeColumn); }, sorted);
    measureStep("sort by Änderung, back to file order", [&] { order->sortByColumn(pricelist::ChangeColumn); }, sorted);
    auto *onlyChanges = form.ComparisonBar1->findChild<QCheckBox *>(QStringLiteral("OnlyChangesBox"));
    measureStep("Nur Änderungen on", [&] { onlyChanges->click(); }, sorted);
    std::printf("SHOWN_CHANGES %d\n", form.gridModel()->rowCount());
    measureStep("Nur Änderungen off", [&] { onlyChanges->click(); }, sorted);
    std::printf("PEAK %.1f\n", pricelist::bench::peakResidentMiB());
    return 0;
}


} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--run")
        return runOnce(argc, argv, argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--run-disjoint")
        return runDisjoint(argc, argv, argv[2], argv[3]);

    int runs = 0;
    long long lines = 1'000'000;
    bool disjoint = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--disjoint")
            disjoint = true;
        else
            lines = std::max(10LL, std::atoll(argv[i]));
    }
    if (runs == 0)
        runs = disjoint ? 3 : 5;

    const auto folder = std::filesystem::temp_directory_path() / ("compare-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string newer = (folder / "neu.txt").string();
    const std::string older = (folder / "alt.txt").string();
    if (disjoint) {
        pricelist::bench::writeNumberedPriceList(newer, lines, 1);
        pricelist::bench::writeNumberedPriceList(older, 2 * lines, 5'000'000);
    } else {
        pricelist::bench::writeComparedPriceLists(newer, older, lines);
    }
    const double megabytes =
        double(std::filesystem::file_size(newer) + std::filesystem::file_size(older)) / (1024.0 * 1024.0);

    pricelist::bench::NamedFigures figures;
    std::vector<double> peaks;
    pricelist::bench::NamedFigures memory;
    std::vector<std::string> notes;
    std::string label;
    int rows = 0, changes = 0;
    for (int run = 0; run < runs; ++run) {
        const std::string command =
            std::string("'") + argv[0] + (disjoint ? "' --run-disjoint '" : "' --run '") + newer + "' '" + older
            + "' 2>/dev/null";
        const int status = pricelist::bench::runChild(command, [&](const std::string &text) {
            if (pricelist::bench::addKeyedFigure(text, "STEP", figures)
                || pricelist::bench::addKeyedFigure(text, "MEMORY", memory))
                return;
            if (text.rfind("NOTE ", 0) == 0) {
                notes.push_back(text.substr(5));
            } else if (text.rfind("PEAK ", 0) == 0) {
                peaks.push_back(std::atof(text.c_str() + 5));
            } else if (text.rfind("LABEL ", 0) == 0) {
                label = text.substr(6);
            } else if (text.rfind("ROWS ", 0) == 0) {
                rows = std::atoi(text.c_str() + 5);
            } else if (text.rfind("SHOWN_CHANGES ", 0) == 0) {
                changes = std::atoi(text.c_str() + 14);
            }
        });
        if (status != 0) {
            std::fprintf(stderr, "a run failed\n");
            std::filesystem::remove_all(folder);
            return 1;
        }
    }
    std::filesystem::remove_all(folder);

    std::printf("Two lists of %lld lines, %.1f MiB together; %d runs, min / median / max\n", lines, megabytes, runs);
    if (disjoint)
        std::printf("the older list with twice the lines, no article shared\n");
    std::printf("%s\n%d rows compared, %d shown with Nur Änderungen\n\n", label.c_str(), rows, changes);
    for (const std::string &step : figures.order)
        std::printf("%-58s %s ms\n", step.c_str(), pricelist::bench::minMedianMax(figures.values[step], "%8.1f").c_str());
    std::vector<double> ratios;
    for (const double peak : peaks)
        ratios.push_back(peak / megabytes);
    for (const std::string &what : memory.order)
        std::printf("%-58s %s MiB\n", what.c_str(), pricelist::bench::minMedianMax(memory.values[what], "%8.1f").c_str());
    for (const std::string &note : notes)
        std::printf("%s\n", note.c_str());
    std::printf("%-58s %s MiB\n", "peak resident memory", pricelist::bench::minMedianMax(peaks, "%8.1f").c_str());
    std::printf("%-58s %s\n", "peak memory / both files", pricelist::bench::minMedianMax(ratios, "%8.2f").c_str());
    return 0;
}
