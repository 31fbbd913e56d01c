// Loads generated price lists through the real main window on the offscreen platform, and
// the same files through the reader alone into a plain table, and prints what each costs.
//
//   load_benchmark [--runs N] [--once-from LINES] [LINES ...]
//                         (default: 3 runs of 10000 100000 1000000; lists of at least
//                         --once-from lines, 10000000 unless given, are loaded once only)
//   load_benchmark [--runs N] --one-line MIB   a list of one article line of MIB mebibytes
//   load_benchmark --write LINES PATH          writes the list only, e.g. to profile
//   load_benchmark --write-compared LINES NEWER OLDER
//                         writes the two lists compare_benchmark compares (for the scripts
//                         that compare them in a real window)
//   load_benchmark --window PATH               one load through the window, e.g. under perf
//
// Every measurement runs in a process of its own, so that its peak resident memory is its own.
// Besides wall time it takes the process's processor time: on a busy machine
// the wall time also counts the time the load waited for a core.

#include "app/Application.h"
#include "ChildRuns.h"
#include "PlainTableHost.h"
#include "grid/PriceGridModel.h"
#include "PriceListGenerator.h"
#include "app/Unit1.h"

#include "pricelist/read/Loader.h"
#include "pricelist/Windows1252.h"

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Keeps the decoding from being optimised away.
volatile std::size_t decodedSink = 0;

struct Measurement
{
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the whole process
    double firstRowsMs = 0; // from the dialog's OK until the grid showed articles
    double peakMegabytes = 0;
    double longestGapMs = 0;
    long long pumps = 0;
    long long screenUpdates = 0;
    long long articles = 0;
    double residentAfterNextMegabytes = 0; // after a further list was loaded, when one was given
};

using pricelist::bench::peakResidentMiB;
using pricelist::bench::residentMiB;

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void printMeasurement(const Measurement &m)
{
    std::printf("%.6f %.1f %.3f %lld %lld %lld %.6f %.3f %.1f\n", m.seconds, m.peakMegabytes, m.longestGapMs, m.pumps,
                m.screenUpdates, m.articles, m.cpuSeconds, m.firstRowsMs, m.residentAfterNextMegabytes);
}

// The reader alone: read, prepare, parse, into the plain table, and every shown cell decoded.
int measureCore(const std::string &path)
{
    pricelist::PlainTableHost host;
    host.keepStatusHistory = false;
    host.oneLinePerTurn = false;
    host.rowsAsRead = false;
    pricelist::PriceRecord record;
    pricelist::PriceListLoader loader(host, record);

    const auto start = Clock::now();
    const double cpuStart = processorSeconds();
    const auto outcome = host.loadToEnd(loader, pricelist::ChosenFile{path, path});
    std::u16string screen;
    std::size_t decoded = 0;
    for (int row = 0; row < host.table.rowCount(); ++row)
        for (int column = 0; column < pricelist::ColumnCount; ++column) {
            pricelist::decodeForScreen(host.table.cell(column, row), screen);
            decoded += screen.size();
        }
    const auto end = Clock::now();

    Measurement m;
    m.seconds = std::chrono::duration<double>(end - start).count();
    m.cpuSeconds = processorSeconds() - cpuStart;
    m.peakMegabytes = peakResidentMiB();
    m.articles = outcome.articles;
    decodedSink = decoded;
    printMeasurement(m);
    return 0;
}

// The whole program's way: the file dialog answered, the load through TForm1 with its
// pacing, until the closing message shows. With `next`, that list is loaded afterwards, and
// what the process then holds tells what the first load kept.
int measureWindow(int argc, char **argv, const std::string &path, const std::string &next)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    TForm1 form;
    Form1 = &form;
    form.show();

    Clock::time_point start, end;
    double cpuStart = 0, cpuEnd = 0;
    bool answeredDialog = false;
    std::string chosenPath = path;
    QTimer answerer;
    answerer.setInterval(0);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && !answeredDialog) {
            answeredDialog = true;
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(chosenPath));
            start = Clock::now();
            cpuStart = processorSeconds();
            static_cast<QDialog *>(dialog)->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            end = Clock::now();
            cpuEnd = processorSeconds();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answerer.start();
    const auto loadThrough = [&] {
        form.LoadPreislisteExecute(nullptr);
        while (form.gridModel()->loading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    loadThrough();

    const LoadStatistics &statistics = form.loadStatistics();
    Measurement m;
    m.seconds = std::chrono::duration<double>(end - start).count();
    m.cpuSeconds = cpuEnd - cpuStart;
    if (statistics.firstRowsShown != Clock::time_point{})
        m.firstRowsMs = std::chrono::duration<double, std::milli>(statistics.firstRowsShown - start).count();
    m.peakMegabytes = peakResidentMiB();
    m.longestGapMs = std::chrono::duration<double, std::milli>(statistics.longestGap).count();
    m.pumps = statistics.pumps;
    m.screenUpdates = statistics.screenUpdates;
    m.articles = form.gridModel()->rowCount();
    if (!next.empty()) {
        answeredDialog = false;
        chosenPath = next;
        loadThrough();
        m.residentAfterNextMegabytes = residentMiB();
    }
    printMeasurement(m);
    Form1 = nullptr;
    return 0;
}

Measurement runChild(const char *self, const char *mode, const std::string &path, const std::string &next = {})
{
    const std::string command =
        std::string("'") + self + "' " + mode + " '" + path + "'" + (next.empty() ? "" : " '" + next + "'") + " 2>/dev/null";
    Measurement m;
    bool found = false;
    pricelist::bench::runChild(command, [&](const std::string &line) {
        found = found
               || std::sscanf(line.c_str(), "%lf %lf %lf %lld %lld %lld %lf %lf %lf", &m.seconds, &m.peakMegabytes,
                              &m.longestGapMs, &m.pumps, &m.screenUpdates, &m.articles, &m.cpuSeconds, &m.firstRowsMs,
                              &m.residentAfterNextMegabytes)
                      == 9;
    });
    return m;
}

template<typename Field>
std::vector<double> sortedValues(const std::vector<Measurement> &runs, Field field)
{
    std::vector<double> values;
    for (const auto &run : runs)
        values.push_back(double(field(run)));
    std::sort(values.begin(), values.end());
    return values;
}

template<typename Field>
double spreadMedian(const std::vector<Measurement> &runs, Field field)
{
    const std::vector<double> values = sortedValues(runs, field);
    return values[values.size() / 2];
}

template<typename Field>
std::string spread(const std::vector<Measurement> &runs, Field field, const char *format)
{
    const std::vector<double> values = sortedValues(runs, field);
    char text[128];
    std::snprintf(text, sizeof text, (std::string(format) + " / " + format + " / " + format).c_str(), values.front(),
                  values[values.size() / 2], values.back());
    return text;
}

// Writes `before`, `mebibytes` MiB of digits and `after` to a new file at `path`.
bool writeList(const std::filesystem::path &path, const char *before, long long mebibytes, const char *after)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fputs(before, file);
    const std::string mebibyte(1 << 20, '9');
    for (long long i = 0; i < mebibytes; ++i)
        std::fwrite(mebibyte.data(), 1, mebibyte.size(), file);
    std::fputs(after, file);
    return std::fclose(file) == 0;
}

// A list whose one article is a single line of many megabytes: what it costs in memory, and
// how long the window goes without events while it is read, stored and measured. The long
// value is once the article's name and once its price, which gets the euro sign added.
int measureOneLine(const char *self, int runs, long long mebibytes)
{
    struct Layout
    {
        const char *name;
        const char *before;
        const char *after;
    };
    const Layout layouts[] = {{"name", "", ",1,kurz,\r\n"}, {"price", "A,1,kurz,,,,,,", ",1,\r\n"}};
    const auto path = std::filesystem::temp_directory_path() / ("load-benchmark-one-line-" + std::to_string(getpid()));
    // What the window takes without the line, so that what the line costs can be told apart;
    // the same short list is loaded after the line, to see what the line's load kept.
    const auto shortList = std::filesystem::temp_directory_path() / ("load-benchmark-short-" + std::to_string(getpid()));
    if (!writeList(shortList, "Name,Nr,Text,\r\nA,1,kurz,\r\n", 0, ""))
        return 1;
    const Measurement windowAlone = runChild(self, "--window", shortList.string(), shortList.string());
    std::printf("== the window with a list of one short line: peak RSS %.0f MiB, after the same list again %.0f MiB\n",
                windowAlone.peakMegabytes, windowAlone.residentAfterNextMegabytes);
    const double windowAloneMegabytes = windowAlone.peakMegabytes;
    for (const Layout &layout : layouts) {
        if (!writeList(path, (std::string("Name,Nr,Text,\r\n") + layout.before).c_str(), mebibytes, layout.after))
            return 1;
        std::vector<Measurement> window;
        for (int run = 0; run < runs; ++run)
            window.push_back(runChild(self, "--window", path.string(), shortList.string()));
        std::filesystem::remove(path);

        const double megabytes = double(mebibytes);
        std::printf("== one line of %lld MiB, the long value its %s, %d run(s), min / median / max\n", mebibytes,
                    layout.name, runs);
        const double medianPeak = spreadMedian(window, [](const Measurement &m) { return m.peakMegabytes; });
        std::printf("  window: %s s, peak RSS %s MiB (%.2f x the line; above the window alone %.2f x)\n",
                    spread(window, [](const Measurement &m) { return m.seconds; }, "%.3f").c_str(),
                    spread(window, [](const Measurement &m) { return m.peakMegabytes; }, "%.0f").c_str(),
                    medianPeak / megabytes, (medianPeak - windowAloneMegabytes) / megabytes);
        std::printf("  longest gap between event pumps: %s ms; pumps %s\n",
                    spread(window, [](const Measurement &m) { return m.longestGapMs; }, "%.1f").c_str(),
                    spread(window, [](const Measurement &m) { return m.pumps; }, "%.0f").c_str());
        std::printf("  after the short list next: RSS %s MiB\n",
                    spread(window, [](const Measurement &m) { return m.residentAfterNextMegabytes; }, "%.0f").c_str());
    }
    std::filesystem::remove(shortList);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--core")
        return measureCore(argv[2]);
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--window")
        return measureWindow(argc, argv, argv[2], argc == 4 ? argv[3] : "");
    if (argc == 4 && std::string(argv[1]) == "--write") {
        pricelist::bench::writePriceList(argv[3], std::atoll(argv[2]));
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "--write-compared") {
        pricelist::bench::writeComparedPriceLists(argv[3], argv[4], std::atoll(argv[2]));
        return 0;
    }

    int runs = 3;
    long long onceFrom = 10'000'000;
    long long oneLineMebibytes = 0;
    std::vector<long long> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--one-line" && i + 1 < argc)
            oneLineMebibytes = std::max(1LL, std::atoll(argv[++i]));
        else if (std::string(argv[i]) == "--once-from" && i + 1 < argc)
            onceFrom = std::atoll(argv[++i]);
        else
            sizes.push_back(std::atoll(argv[i]));
    }
    if (oneLineMebibytes > 0)
        return measureOneLine(argv[0], runs, oneLineMebibytes);
    if (sizes.empty())
        sizes = {10'000, 100'000, 1'000'000};

    const auto folder = std::filesystem::temp_directory_path() / ("load-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::printf("Figures are min / median / max of %d runs, each in a process of its own.\n\n", runs);
    for (const long long lines : sizes) {
        const std::string path = (folder / ("list-" + std::to_string(lines) + ".txt")).string();
        pricelist::bench::writePriceList(path, lines);
        const double megabytes = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);

        std::vector<Measurement> window, core;
        const int runsOfThis = lines >= onceFrom ? 1 : runs;
        for (int run = 0; run < runsOfThis; ++run) {
            core.push_back(runChild(argv[0], "--core", path));
            window.push_back(runChild(argv[0], "--window", path));
        }
        auto seconds = [](const Measurement &m) { return m.seconds; };
        auto perLine = [lines](const Measurement &m) { return m.seconds * 1e9 / double(lines); };
        auto linesPerSecond = [lines](const Measurement &m) { return double(lines) / m.seconds; };
        auto peak = [](const Measurement &m) { return m.peakMegabytes; };
        std::vector<double> ratios;
        for (int run = 0; run < runsOfThis; ++run)
            ratios.push_back(window[std::size_t(run)].seconds / core[std::size_t(run)].seconds);
        std::sort(ratios.begin(), ratios.end());

        auto cpuPerLine = [lines](const Measurement &m) { return m.cpuSeconds * 1e9 / double(lines); };
        std::printf("== %lld lines, %.1f MB, %lld articles in the grid, %d run(s)\n", lines, megabytes,
                    window.front().articles, runsOfThis);
        std::printf("  window: %s s, %s lines/s, %s ns/line, peak RSS %s MB (%.2f x file)\n",
                    spread(window, seconds, "%.3f").c_str(), spread(window, linesPerSecond, "%.0f").c_str(),
                    spread(window, perLine, "%.0f").c_str(), spread(window, peak, "%.0f").c_str(),
                    window[window.size() / 2].peakMegabytes / megabytes);
        std::printf("  core:   %s s, %s lines/s, %s ns/line, peak RSS %s MB\n", spread(core, seconds, "%.3f").c_str(),
                    spread(core, linesPerSecond, "%.0f").c_str(), spread(core, perLine, "%.0f").c_str(),
                    spread(core, peak, "%.0f").c_str());
        std::printf("  processor time, ns/line: window %s, core %s\n", spread(window, cpuPerLine, "%.0f").c_str(),
                    spread(core, cpuPerLine, "%.0f").c_str());
        std::printf("  window/core: %.2f / %.2f / %.2f\n", ratios.front(), ratios[ratios.size() / 2], ratios.back());
        std::printf("  first rows on screen after the dialog's OK: %s ms\n",
                    spread(window, [](const Measurement &m) { return m.firstRowsMs; }, "%.1f").c_str());
        std::printf("  longest gap between event pumps: %s ms; pumps %s; screen updates %s\n\n",
                    spread(window, [](const Measurement &m) { return m.longestGapMs; }, "%.1f").c_str(),
                    spread(window, [](const Measurement &m) { return m.pumps; }, "%.0f").c_str(),
                    spread(window, [](const Measurement &m) { return m.screenUpdates; }, "%.0f").c_str());
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
