// Printing and the preview of a generated list through the real main window on the offscreen
// platform: how fast the preview opens and what it holds, how many pages a second of processor
// time go into a PDF file, and a print of 50 filtered rows.
//
//   print_benchmark [--runs N] [--qt-preview-lines M] [LINES]
//       (default: 3 runs, 1000000 lines, Qt's own preview on 100000 lines)
//
// Every measurement runs in a process of its own that loads the list afresh, so that the
// memory figures are the measurement's own.

#include "app/Application.h"
#include "ChildRuns.h"
#include "grid/PriceGridModel.h"
#include "grid/PriceGridView.h"
#include "PriceListGenerator.h"
#include "print/PricePagePainter.h"
#include "print/PrintController.h"
#include "print/PrintPreview.h"
#include "app/Unit1.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using pricelist::bench::residentMiB;

// CLOCK_PROCESS_CPUTIME_ID adds up the time of all threads of the process, so work done on several
// threads counts in full and waiting counts for nothing.
double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One line for runMeasurement() in the parent process, which cuts the name at the first '=': a
// name must not contain one. The flush matters because stdout is a pipe there and would otherwise
// hold the lines back until exit.
void figure(const char *name, double value)
{
    std::printf("FIGURE %s=%.3f\n", name, value);
    std::fflush(stdout);
}

// Answers the print dialog with its OK, and the load's closing message.
class Answerer
{
public:
    Answerer()
    {
        m_timer.setInterval(1);
        // The timer also fires inside the event loop that a modal box or dialog runs, which is how
        // it can answer one while the code that opened it is still blocked. With no modal widget
        // both casts give null and the tick does nothing.
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->button(QMessageBox::Ok)->click();
            else if (auto *dialog = qobject_cast<QPrintDialog *>(modal))
                dialog->accept();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Loads the list completely before a measurement begins. Form1 is set before the form is shown,
// and the destructor's body clears it before the member `form` is destroyed.
struct Window
{
    TForm1 form;

    explicit Window(const std::string &path)
    {
        Form1 = &form;
        form.resize(1200, 800);
        form.show();
        // Lives only until the end of this constructor, so it no longer clicks anything when a
        // measurement opens its own dialogs; measurePrint() makes another for itself.
        Answerer answerer;
        form.loadPriceListFile(QString::fromStdString(path));
        // The wait sleeps until some event arrives. The Answerer's tick each millisecond is one,
        // so loading() is asked again even if the load itself posts nothing more.
        while (form.gridModel()->loading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QPrinter &printer = form.printController()->printer();
        // With a PDF file as output no real printer is needed, and the fixed A4 size keeps page
        // counts independent of the machine's default paper.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
    }
    ~Window() { Form1 = nullptr; }
};

// The preview of every row: from the command until the first page is on the screen, then
// paging through 200 pages, each painted before the next.
int measurePreview(const std::string &path)
{
    Window window(path);
    {
        // Making the pages measures their columns on the printer's font, from a sample of the
        // rows and the longest texts: part of what opening the preview or the dialog costs.
        PriceGridModel *model = window.form.gridModel();
        QPrinter &printer = window.form.printController()->printer();
        const auto made = Clock::now();
        const PricePagePainter document(model->table(), pricelist::PrintedRows(model->rowOrder(), model->rowCount()),
                                        window.form.StringGrid1->font(), &printer, QStringLiteral("liste.txt"),
                                        QDate::currentDate(), printer.pageLayout());
        figure("columns_measured_ms", millisecondsSince(made));
    }
    // Read after the load and after the trial document above has gone out of scope, so the growth
    // figure leaves out the list's own memory.
    const double before = residentMiB();
    const auto start = Clock::now();
    double openMs = 0, pageMs = 0, after = 0;
    int pages = 0;
    // Has to be queued before trigger(): the modal preview keeps that call from returning, and
    // this runs from the preview's event loop.
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<PrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        // The page in view, painted as the screen would show it.
        preview->PageView1->viewport()->grab();
        // grab() paints synchronously, so the time runs from the command to a finished first page.
        openMs = millisecondsSince(start);
        pages = preview->pages().pageCount();
        const auto paging = Clock::now();
        constexpr int Steps = 200;
        for (int i = 0; i < Steps; ++i) {
            // Strides of 97 pages, wrapped round: with 150 pages the views are 0, 97, 44, 141 and
            // so on. As 97 is prime, no page comes back before all have been seen, unless the page
            // count is a multiple of 97. There must be at least one page.
            preview->PageView1->setPage((i * 97) % pages);
            preview->PageView1->viewport()->grab();
        }
        pageMs = millisecondsSince(paging) / Steps;
        // Taken while the preview is still open, so that what it holds is counted; reject() then
        // lets trigger() return and the figures be printed.
        after = residentMiB();
        preview->reject();
    });
    window.form.PrintPreview->trigger();
    figure("preview_pages", pages);
    figure("preview_open_ms", openMs);
    figure("preview_page_ms", pageMs);
    figure("preview_growth_mib", after - before);
    return 0;
}

// Qt's own preview, which paints every page when it opens, on the same pages.
int measureQtPreview(const std::string &path)
{
    Window window(path);
    PriceGridView *grid = window.form.StringGrid1;
    PriceGridModel *model = window.form.gridModel();
    QPrinter &printer = window.form.printController()->printer();
    const double before = residentMiB();
    const auto start = Clock::now();
    QPrintPreviewDialog dialog(&printer, &window.form);
    int pages = 0;
    // The document is built anew for the printer handed in, because the columns and the page
    // layout depend on that device.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter *target) {
        const PricePagePainter document(model->table(), pricelist::PrintedRows(model->rowOrder(), model->rowCount()),
                                        grid->font(), target, QStringLiteral("liste.txt"), QDate::currentDate(),
                                        target->pageLayout());
        pages = document.pageCount();
        QPainter painter(target);
        // paintPage() draws in units of UnitsPerInch. On a 1200 dpi target the factor is 1200 /
        // UnitsPerInch, so a length of UnitsPerInch covers 1200 device pixels, one inch.
        painter.scale(qreal(target->logicalDpiX()) / PricePagePainter::UnitsPerInch,
                      qreal(target->logicalDpiY()) / PricePagePainter::UnitsPerInch);
        // The painter starts on an open first page, so newPage() comes only before the later ones:
        // three pages need two calls.
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                target->newPage();
            document.paintPage(painter, page);
        }
    });
    double openMs = 0, after = 0;
    // Fires on the first turn of the loop in exec(). As `start` was taken before the dialog was
    // constructed, its construction is part of the opening time.
    QTimer::singleShot(0, [&] {
        openMs = millisecondsSince(start);
        after = residentMiB();
        dialog.reject();
    });
    dialog.exec();
    figure("qt_preview_pages", pages);
    figure("qt_preview_open_ms", openMs);
    figure("qt_preview_growth_mib", after - before);
    return 0;
}

// Every row into a PDF file, then 50 filtered rows.
int measurePrint(const std::string &path, const std::string &pdf)
{
    Window window(path);
    PrintController *controller = window.form.printController();
    controller->printer().setOutputFileName(QString::fromStdString(pdf));
    // Stays for both prints below, since each trigger() may open a dialog that has to be accepted.
    Answerer answerer;
    const double cpuBefore = processorSeconds();
    auto start = Clock::now();
    window.form.Print->trigger();
    const double wallMs = millisecondsSince(start);
    // Can exceed the wall time when several threads work at once.
    const double cpu = processorSeconds() - cpuBefore;
    figure("print_wall_ms", wallMs);
    figure("print_cpu_ms", cpu * 1000);
    using Ms = std::chrono::duration<double, std::milli>;
    figure("print_longest_slice_ms", Ms(controller->statistics().longestSlice).count());
    figure("print_finishing_ms", Ms(controller->statistics().finishing).count());
    // Relies on trigger() having returned with the file written: file_size() throws if it does not
    // exist. It must also come before the second print, which writes to the same name.
    figure("print_file_mib", double(std::filesystem::file_size(pdf)) / (1024.0 * 1024.0));

    // 50 articles spread over the list, as a filter leaves them.
    PriceGridModel *model = window.form.gridModel();
    std::vector<int> rows;
    // Row 0 holds the captions, hence the 1 added. With 1001 rows this gives 1, 21, 41 up to 981.
    // The product is formed in long long, as a very long list times 49 would not fit an int.
    for (int i = 0; i < 50; ++i)
        rows.push_back(1 + int((long long)(model->rowCount() - 1) * i / 50));
    model->showRows(rows);
    // Lets the events queued by the filter run before the clock starts, so they are not charged to
    // the print.
    QApplication::processEvents();
    start = Clock::now();
    window.form.Print->trigger();
    figure("print_50_rows_ms", millisecondsSince(start));
    std::filesystem::remove(pdf);
    return 0;
}

using Figures = pricelist::bench::NamedFigures;

void runMeasurement(const char *self, const std::string &mode, const std::string &path, const std::string &extra,
                    Figures &figures)
{
    // `extra` is quoted even when empty, so that it still arrives as an argument: main() takes the
    // measuring branch only with argc == 4.
    const std::string command = std::string("'") + self + "' " + mode + " '" + path + "' '" + extra + "' 2>/dev/null";
    pricelist::bench::runChild(command, [&](const std::string &text) {
        if (text.rfind("FIGURE ", 0) != 0)
            return;
        // In "FIGURE print_wall_ms=12.500" the prefix takes 7 characters and '=' stands at 20, so
        // the name is the 13 characters from 7 and the number starts at 21.
        const auto equals = text.find('=');
        figures.add(text.substr(7, equals - 7), std::atof(text.c_str() + equals + 1));
    });
}

void printSpread(const Figures &figures)
{
    for (const std::string &name : figures.order) {
        // Sorted as a copy, which leaves the figures in run order. The median is the element at
        // size / 2: the second of three values, the upper middle one of four.
        std::vector<double> values = figures.values.at(name);
        std::sort(values.begin(), values.end());
        std::printf("  %-24s %12.1f / %12.1f / %12.1f\n", name.c_str(), values.front(), values[values.size() / 2],
                    values.back());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]).rfind("--measure-", 0) == 0) {
        // Must be set before the application object exists, because Qt chooses its platform plugin
        // while constructing it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        ViewerApplication application(argc, argv);
        setUpApplication(application);
        const std::string mode = argv[1];
        if (mode == "--measure-preview")
            return measurePreview(argv[2]);
        if (mode == "--measure-qt-preview")
            return measureQtPreview(argv[2]);
        if (mode == "--measure-print")
            return measurePrint(argv[2], argv[3]);
        return 2;
    }

    int runs = 3;
    long long lines = 1'000'000;
    long long qtPreviewLines = 100'000;
    // Text that is not a number reads as 0 and is raised to the lower limit, 1 run or 10 lines.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--qt-preview-lines" && i + 1 < argc)
            qtPreviewLines = std::max(10LL, std::atoll(argv[++i]));
        else
            lines = std::max(10LL, std::atoll(argv[i]));
    }

    // The process id keeps benchmarks running at the same time out of each other's files.
    const auto folder = std::filesystem::temp_directory_path() / ("print-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "list.txt").string();
    const std::string small = (folder / "small.txt").string();
    const std::string pdf = (folder / "list.pdf").string();
    pricelist::bench::writePriceList(path, lines);
    pricelist::bench::writePriceList(small, qtPreviewLines);

    Figures figures;
    for (int run = 0; run < runs; ++run) {
        runMeasurement(argv[0], "--measure-preview", path, "", figures);
        runMeasurement(argv[0], "--measure-print", path, pdf, figures);
    }
    std::printf("%lld lines (%lld articles), A4 portrait, min / median / max of %d runs:\n", lines,
                pricelist::bench::articleCount(lines), runs);
    printSpread(figures);
    const auto &pages = figures.values["preview_pages"];
    const auto &cpu = figures.values["print_cpu_ms"];
    // Either list is empty if no measuring process reported that figure; the rate is then left
    // out.
    if (!pages.empty() && !cpu.empty()) {
        std::vector<double> rates;
        // The page count comes from the preview, which lays out the same list on the same paper.
        // For example, 20000 pages in 40000 ms of processor time make 500 pages a second.
        for (const double ms : cpu)
            rates.push_back(pages.front() / (ms / 1000.0));
        std::sort(rates.begin(), rates.end());
        std::printf("  %-24s %12.0f / %12.0f / %12.0f\n", "print_pages_per_cpu_s", rates.front(), rates[rates.size() / 2],
                    rates.back());
    }

    // Kept apart from the figures above, which belong to a list of another length. With a single
    // run, minimum, median and maximum are the same number.
    Figures qt;
    runMeasurement(argv[0], "--measure-qt-preview", small, "", qt);
    std::printf("Qt's QPrintPreviewDialog, %lld lines, once:\n", qtPreviewLines);
    printSpread(qt);

    std::filesystem::remove_all(folder);
    return 0;
}
