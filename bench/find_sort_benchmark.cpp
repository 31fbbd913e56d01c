// Find, filter, sort and copy on a generated list through the real main window on the
// offscreen platform, each step from the user's input (a key event, a click, a menu command)
// until the window has handled what it caused.
//
//   find_sort_benchmark [--runs N] [--tick-ms T] [LINES]
//
// Default: 5 runs of 1000000 lines, the window's pauses watched by a 1 ms timer; with
// --tick-ms 10 the timer takes less of the processor from the sorts on other threads.
//
// Every run is a process of its own that loads the list afresh, so that every "first sort"
// is one and the peak memory is the run's own.

#include "app/Application.h"
#include "BenchmarkCommon.h"
#include "ChildRuns.h"
#include "find/FindBar.h"
#include "sort/RowOrderController.h"
#include "grid/PriceGridModel.h"
#include "PriceListGenerator.h"
#include "app/Unit1.h"
#include "WindowTiming.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QClipboard>
#include <QMimeData>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A line that only one article holds, put second to last, so that F3 from the last row has
// to go round the whole list to find it. Windows-1252: 0xFC is ü.
const char *const OnlyOnce = "Zzyzx-Sonderteil,X-1,Einzelst\xFC" "ck,,,,,,,1\\,00,1\\,19,,\r\n";
const char *const LastLine = "Nachz\xFC" "gler,X-2,,,,,,,,2\\,00,2\\,38,,\r\n";

void report(const char *step, Clock::duration spent)
{
    std::printf("STEP %s %.3f\n", step, std::chrono::duration<double, std::milli>(spent).count());
    std::fflush(stdout);
}

// Runs `input` and lets the window handle what it caused, including work that the commands
// do on other threads, until the result is on screen: reports the time until then, how long
// `input` itself held the window, and the longest gap between the ticks of a 1 ms timer
// meanwhile (what a person feels as the window stopping). The window sleeps while it waits,
// so that the other threads have the cores.
template<typename Input>
void measureWork(const std::string &step, TForm1 *commands, Input &&input)
{
    const pricelist::bench::StepTiming timing =
        pricelist::bench::timeStep(input, [commands] { return !commands->working(); });
    report(step.c_str(), timing.total);
    report((step + ", the input itself").c_str(), timing.input);
    report((step + ", longest gap between " + std::to_string(pricelist::bench::tickMilliseconds) + " ms ticks").c_str(),
           timing.longestGap);
}

// Runs `input` and lets the window handle everything it caused, then reports the time.
template<typename Input>
void measure(const char *step, Input &&input)
{
    QApplication::processEvents();
    const auto start = Clock::now();
    input();
    QApplication::processEvents();
    report(step, Clock::now() - start);
}

void typeCharacter(QWidget *field, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &release);
}

void clearField(FindBar *bar)
{
    bar->findChild<QLineEdit *>(QStringLiteral("FindEdit"))->clear();
    QApplication::processEvents();
}

void makeCurrent(TForm1 &form, int shownRow)
{
    form.StringGrid1->setCurrentIndex(form.gridModel()->index(shownRow, 0));
    QApplication::processEvents();
}

int runOnce(int argc, char **argv, const std::string &path)
{
    pricelist::bench::RunWindow run(argc, argv);
    TForm1 &form = run.form;

    pricelist::bench::loadClosingTheMessage(form, QString::fromStdString(path));
    QApplication::processEvents();

    PriceGridModel *model = form.gridModel();
    TForm1 *commands = &form;
    FindBar *bar = form.FindBar1;
    const int rows = model->rowCount();
    std::printf("ROWS %d\n", rows);

    // Sorting: what a click on each caption runs, three clicks a column.
    static const char *const ascending[] = {"sort 0 ascending (first)", "sort 1 ascending (first)",
                                            "sort 2 ascending (first)", "sort 3 ascending (first)",
                                            "sort 4 ascending (first)", "sort 5 ascending (first)"};
    makeCurrent(form, rows / 3);
    for (int column = 0; column < pricelist::ColumnCount; ++column) {
        measureWork(ascending[column], commands, [&] { commands->rowOrder()->sortByColumn(column); });
        measureWork("sort, other direction", commands, [&] { commands->rowOrder()->sortByColumn(column); });
        measureWork("sort, back to file order", commands, [&] { commands->rowOrder()->sortByColumn(column); });
    }
    std::printf("PEAK_AFTER_SORTS %.1f\n", pricelist::bench::peakResidentMiB());

    form.Find->trigger();
    QApplication::processEvents();

    // A keystroke whose first match is near the current row: the article name of a row a
    // little below, typed letter by letter; the first letter scans the whole list, each
    // further one only the rows that matched so far.
    makeCurrent(form, rows / 2);
    const QString nearText = model->index(rows / 2 + 40, 0).data().toString();
    {
        // The first letter's count goes on between events; how long until it shows, and
        // the longest the window went without handling events meanwhile.
        QApplication::processEvents();
        const auto start = Clock::now();
        typeCharacter(bar->findChild<QLineEdit *>(QStringLiteral("FindEdit")), nearText[0]);
        QApplication::processEvents();
        report("keystroke, near match, first letter", Clock::now() - start);
        Clock::duration longest{};
        while (bar->result().isEmpty()) {
            const auto before = Clock::now();
            QApplication::processEvents();
            longest = std::max(longest, Clock::now() - before);
        }
        report("  ... until its count shows", Clock::now() - start);
        report("  ... longest time without handling events meanwhile", longest);
    }
    // Each further letter comes once the bar shows the count of the text so far, as when a
    // person types at a few letters a second.
    for (qsizetype i = 1; i < nearText.size(); ++i) {
        measure("keystroke, near match, further letter", [&] { typeCharacter(bar->findChild<QLineEdit *>(QStringLiteral("FindEdit")), nearText[i]); });
        while (bar->result().isEmpty())
            QApplication::processEvents();
    }

    // A text that no row holds: the whole list is scanned.
    clearField(bar);
    measure("keystroke, no match (whole scan)", [&] { typeCharacter(bar->findChild<QLineEdit *>(QStringLiteral("FindEdit")), QChar(0x00A7)); });

    // F3 with the only match just before the current row, the last one.
    clearField(bar);
    bar->findChild<QLineEdit *>(QStringLiteral("FindEdit"))->insert(QStringLiteral("zzyzx"));
    QApplication::processEvents();
    makeCurrent(form, rows - 1);
    measure("F3, only match before the current row", [&] { form.FindNext->trigger(); });
    if (model->index(form.StringGrid1->currentIndex().row(), 0).data().toString() != QStringLiteral("Zzyzx-Sonderteil"))
        std::printf("F3 did not find the one match\n");
    clearField(bar);
    makeCurrent(form, rows - 1);
    measure("text pasted whose only match is before the current row (whole scan)",
            [&] { bar->findChild<QLineEdit *>(QStringLiteral("FindEdit"))->insert(QStringLiteral("zzyzx")); });

    // The filter, switched on, and a keystroke while it is on.
    clearField(bar);
    bar->findChild<QLineEdit *>(QStringLiteral("FindEdit"))->insert(QStringLiteral("Holzschraube"));
    QApplication::processEvents();
    measure("filter on", [&] { bar->findChild<QCheckBox *>(QStringLiteral("OnlyMatchesBox"))->click(); });
    measure("keystroke while filtering, further letter", [&] { typeCharacter(bar->findChild<QLineEdit *>(QStringLiteral("FindEdit")), QChar(' ')); });
    bar->findChild<QLineEdit *>(QStringLiteral("FindEdit"))->selectAll();
    measure("keystroke while filtering, new text (whole scan)", [&] { typeCharacter(bar->findChild<QLineEdit *>(QStringLiteral("FindEdit")), QChar('D')); });
    measure("filter off", [&] { bar->findChild<QCheckBox *>(QStringLiteral("OnlyMatchesBox"))->click(); });

    // Everything selected and copied: until the text is made, and what a paste then costs
    // the window (the text handed out once more).
    measureWork("Ctrl+A, all rows", commands, [&] { form.SelectAll->trigger(); });
    measureWork("Ctrl+C, all rows (until the text is made)", commands, [&] { form.Copy->trigger(); });
    measure("paste of all rows, as the clipboard hands them to a program", [&] {
        const QByteArray pasted = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain;charset=utf-8"));
        std::printf("PASTED_MB %.1f\n", double(pasted.size()) / 1e6);
    });
    std::printf("PEAK_END %.1f\n", pricelist::bench::peakResidentMiB());
    return 0;
}


} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--run") {
        pricelist::bench::tickMilliseconds = std::max(1, std::atoi(argv[3]));
        return runOnce(argc, argv, argv[2]);
    }

    int runs = 5;
    int tickMs = 1;
    long long lines = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--tick-ms" && i + 1 < argc)
            tickMs = std::max(1, std::atoi(argv[++i]));
        else
            lines = std::max(10LL, std::atoll(argv[i]));
    }

    const auto folder = std::filesystem::temp_directory_path() / ("find-sort-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "list.txt").string();
    pricelist::bench::writePriceList(path, lines - 2);
    std::ofstream(path, std::ios::binary | std::ios::app) << OnlyOnce << LastLine;
    const double megabytes = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);

    pricelist::bench::NamedFigures figures;
    std::vector<double> peaks, endPeaks;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        const std::string command =
            std::string("'") + argv[0] + "' --run '" + path + "' " + std::to_string(tickMs) + " 2>/dev/null";
        const int status = pricelist::bench::runChild(command, [&](const std::string &text) {
            if (pricelist::bench::addKeyedFigure(text, "STEP", figures))
                return;
            if (text.rfind("PEAK_AFTER_SORTS ", 0) == 0) {
                peaks.push_back(std::atof(text.c_str() + 17));
            } else if (text.rfind("PEAK_END ", 0) == 0) {
                endPeaks.push_back(std::atof(text.c_str() + 9));
            } else if (text.rfind("ROWS ", 0) == 0) {
                rows = std::atoi(text.c_str() + 5);
            }
        });
        if (status < 0)
            return 1;
    }
    std::filesystem::remove_all(folder);

    std::printf("%lld lines, %.1f MiB, %d articles; %d runs, each a process of its own.\n", lines, megabytes, rows, runs);
    std::printf("Figures are min / median / max in milliseconds over all runs (and, for a step taken\n"
                "several times a run, every time it was taken).\n\n");
    for (const std::string &name : figures.order) {
        const auto &values = figures.values[name];
        std::printf("  %-66s %s  (%zu)\n", name.c_str(), pricelist::bench::minMedianMax(values, "%.1f").c_str(), values.size());
    }
    if (!peaks.empty())
        std::printf("\n  peak memory after sorting by all six columns: %s MiB, %.2f x the file (median)\n",
                    pricelist::bench::minMedianMax(peaks, "%.0f").c_str(), [&] {
                        auto sorted = peaks;
                        std::sort(sorted.begin(), sorted.end());
                        return sorted[sorted.size() / 2] / megabytes;
                    }());
    if (!endPeaks.empty())
        std::printf("  peak memory at the end (after copying every row): %s MiB\n", pricelist::bench::minMedianMax(endPeaks, "%.0f").c_str());
    return 0;
}
