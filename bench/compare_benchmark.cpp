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
// Every run is a process of its own, so that its peak memory is its own.

#include "Application.h"
#include "BenchmarkCommon.h"
#include "ComparisonBar.h"
#include "ComparisonController.h"
#include "PriceGridModel.h"
#include "PriceListGenerator.h"
#include "RowOrderController.h"
#include "Unit1.h"
#include "WindowTiming.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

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

void report(const std::string &step, Clock::duration spent)
{
    std::printf("STEP %s %.3f\n", step.c_str(), std::chrono::duration<double, std::milli>(spent).count());
    std::fflush(stdout);
}

void measure(const std::string &step, const std::function<void()> &input, const std::function<bool()> &done)
{
    const pricelist::bench::StepTiming timing = pricelist::bench::timeStep(input, done);
    report(step, timing.total);
    report(step + ", longest gap between 1 ms ticks", timing.longestGap);
}

int runOnce(int argc, char **argv, const std::string &newer, const std::string &older)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    TForm1 form;
    Form1 = &form;
    form.resize(1200, 800);
    form.show();

    pricelist::bench::loadClosingTheMessage(form, QString::fromStdString(newer));
    QApplication::processEvents();

    ComparisonController *comparison = form.comparisonController();
    RowOrderController *order = form.rowOrder();
    measure("compare", [&] { comparison->compareWith(QString::fromStdString(older)); },
            [&] { return !comparison->reading(); });
    if (!comparison->comparing())
        return 1;
    std::printf("LABEL %s\n", qPrintable(form.ComparisonBar1->text()));
    std::printf("ROWS %d\n", form.gridModel()->rowCount());

    const auto sorted = [&] { return !order->working(); };
    measure("sort by Änderung, first", [&] { order->sortByColumn(pricelist::ChangeColumn); }, sorted);
    measure("sort by Änderung, other direction", [&] { order->sortByColumn(pricelist::ChangeColumn); }, sorted);
    measure("sort by Änderung, back to file order", [&] { order->sortByColumn(pricelist::ChangeColumn); }, sorted);
    auto *onlyChanges = form.ComparisonBar1->findChild<QCheckBox *>(QStringLiteral("OnlyChangesBox"));
    measure("Nur Änderungen on", [&] { onlyChanges->click(); }, sorted);
    std::printf("SHOWN_CHANGES %d\n", form.gridModel()->rowCount());
    measure("Nur Änderungen off", [&] { onlyChanges->click(); }, sorted);
    std::printf("PEAK %.1f\n", pricelist::bench::peakResidentMiB());
    Form1 = nullptr;
    return 0;
}


} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--run")
        return runOnce(argc, argv, argv[2], argv[3]);

    int runs = 5;
    long long lines = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            lines = std::max(10LL, std::atoll(argv[i]));
    }

    const auto folder = std::filesystem::temp_directory_path() / ("compare-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string newer = (folder / "neu.txt").string();
    const std::string older = (folder / "alt.txt").string();
    pricelist::bench::writeComparedPriceLists(newer, older, lines);
    const double megabytes =
        double(std::filesystem::file_size(newer) + std::filesystem::file_size(older)) / (1024.0 * 1024.0);

    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> figures;
    std::vector<double> peaks;
    std::string label;
    int rows = 0, changes = 0;
    for (int run = 0; run < runs; ++run) {
        const std::string command =
            std::string("'") + argv[0] + "' --run '" + newer + "' '" + older + "' 2>/dev/null";
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe)
            return 1;
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            if (text.rfind("STEP ", 0) == 0) {
                const auto space = text.rfind(' ');
                const std::string step = text.substr(5, space - 5);
                if (!figures.count(step))
                    order.push_back(step);
                figures[step].push_back(std::atof(text.c_str() + space + 1));
            } else if (text.rfind("PEAK ", 0) == 0) {
                peaks.push_back(std::atof(text.c_str() + 5));
            } else if (text.rfind("LABEL ", 0) == 0) {
                label = text.substr(6);
            } else if (text.rfind("ROWS ", 0) == 0) {
                rows = std::atoi(text.c_str() + 5);
            } else if (text.rfind("SHOWN_CHANGES ", 0) == 0) {
                changes = std::atoi(text.c_str() + 14);
            }
        }
        if (pclose(pipe) != 0) {
            std::fprintf(stderr, "a run failed\n");
            std::filesystem::remove_all(folder);
            return 1;
        }
    }
    std::filesystem::remove_all(folder);

    std::printf("Two lists of %lld lines, %.1f MiB together; %d runs, min / median / max\n", lines, megabytes, runs);
    std::printf("%s\n%d rows compared, %d shown with Nur Änderungen\n\n", label.c_str(), rows, changes);
    for (const std::string &step : order)
        std::printf("%-58s %s ms\n", step.c_str(), pricelist::bench::minMedianMax(figures[step], "%8.1f").c_str());
    std::vector<double> ratios;
    for (const double peak : peaks)
        ratios.push_back(peak / megabytes);
    std::printf("%-58s %s MiB\n", "peak resident memory", pricelist::bench::minMedianMax(peaks, "%8.1f").c_str());
    std::printf("%-58s %s\n", "peak memory / both files", pricelist::bench::minMedianMax(ratios, "%8.2f").c_str());
    return 0;
}
