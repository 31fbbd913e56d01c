// Printing and the preview, through the main window's menu and the print dialog, into PDF
// files that poppler's tools read back: pages, captions, footers, rows and colours.
#include "app/Application.h"
#include "compare/ComparisonController.h"
#include "find/FindBar.h"
#include "find/FindController.h"
#include "FreezeWatchdog.h"
#include "load/NameOnlyFileIcons.h"
#include "sort/RowOrderController.h"
#include "ModalAnswerer.h"
#include "grid/PriceGridModel.h"
#include "print/PricePagePainter.h"
#include "print/PrintController.h"
#include "print/PrintPreview.h"
#include "app/Unit1.h"

#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>
#include <optional>

#include <memory>

namespace {

// Drives printing and the print preview through the main window and checks the resulting PDF files
// with poppler's command line tools. Each test gets a fresh window and temporary folder from
// init(), writes a list there, loads it and triggers a print command. That call blocks while its
// modal dialogs are open, so the answers are queued before the trigger and leave their findings in
// local variables that are checked afterwards. The output file is set on the window's one printer,
// and the free helpers turn the PDF into page counts, page texts and article names to compare.
const QByteArray Captions = "Bezeichnung,Artikelnummer,Beschreibung,Hinweis,,,,,Preis,Preis brutto,\n";

// Rows "Artikel 00000" on, each with a price, so that every page has red text.
QByteArray numberedArticles(int count)
{
    // The prices are the ninth and tenth fields, as in the captions, with a backslash before the
    // decimal comma so that it does not end the field. The number is padded to five digits in the
    // name only: row 42 becomes "Artikel 00042,Nummer-42". printedArticles() relies on those five
    // digits, so a list must not go beyond 100000 rows.
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "Artikel " + QByteArray::number(i).rightJustified(5, '0') + ",Nummer-" + QByteArray::number(i) +
                 ",Text,,,,,,1\\,00,2\\,00,\n";
    return bytes;
}

// What a tool printed on its standard output; empty if it failed.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() is also false if the program could not be started or takes longer than a
    // minute. Callers do not see the cause, just empty output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

int pdfPageCount(const QString &pdf)
{
    // Picks the number from pdfinfo's "Pages:" line; (?m) lets ^ and $ match at each line. The
    // result is -1 if the tool failed, a value that no expected count equals.
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("(?m)^Pages:\\s+(\\d+)$")).match(QString::fromUtf8(run("pdfinfo", {pdf})));
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

// The text of each page, in reading order.
QStringList pdfPages(const QString &pdf)
{
    // -layout keeps the cells of a table row on one line, and "-" sends the text to standard
    // output. pdftotext ends each page with a form feed, so two pages split into three pieces, of
    // which the blank last one is dropped. Failed output is a single empty piece, which is dropped
    // too and leaves an empty list.
    QStringList pages = QString::fromUtf8(run("pdftotext", {"-layout", pdf, "-"})).split(QChar('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The article names in the order the pages show them.
QStringList printedArticles(const QStringList &pages)
{
    // Duplicates are kept, so a row printed twice shows up in the count.
    QStringList names;
    const QRegularExpression name(QStringLiteral("Artikel \\d{5}"));
    for (const QString &page : pages)
        for (auto match = name.globalMatch(page); match.hasNext();)
            names << match.next().captured();
    return names;
}

// Rows the test expects: "Artikel NNNNN" for each number.
QStringList articles(std::initializer_list<int> numbers)
{
    QStringList names;
    // Pads to five digits in base 10, as numberedArticles() does: 7 gives "Artikel 00007".
    for (const int n : numbers)
        names << QStringLiteral("Artikel %1").arg(n, 5, 10, QChar('0'));
    return names;
}

// Runs `open` (which opens a modal dialog over `below` and waits for it) and answers that
// dialog with `answer`. A ModalAnswerer cannot: its timer does not fire again while it is
// answering the dialog below.
void answerNested(QWidget *below, const std::function<void()> &open, const std::function<void(QWidget *)> &answer)
{
    // The timer and the references its lambda holds live on this stack frame, which outlasts the
    // nested dialog because open() blocks until that dialog has closed. If no dialog appears,
    // `answer` is not called, so callers need a flag of their own to notice.
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // Until the new dialog is up, the active modal widget is still the one below.
        if (!modal || modal == below)
            return;
        // Stopped first, because `answer` may run an event loop in which the timer would fire
        // again for the same dialog.
        poll.stop();
        answer(modal);
    });
    // Must be running before open(), whose nested event loop is what lets it fire.
    poll.start();
    open();
}

// Lets this process write no more than `bytes` into a file, as a full disk would refuse the
// rest: writes beyond fail with EFBIG. Works for any user and on any file system.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Both the limit and the signal handling belong to the whole process, so the former state
        // is kept for the destructor.
        getrlimit(RLIMIT_FSIZE, &m_before);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // returns an error that the program can report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        // Lowers the soft limit only. The hard limit stays as it was, so the destructor can raise
        // the soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler, so that no write can meet the low limit
        // with the default action in place.
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit a second time, perhaps while another object still needs it.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
};

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, apart from those it
// knows by name: init() and cleanup() run around each test and each of its data rows, and a slot
// ending in _data supplies the rows for the test it is named after.
class PrintTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void datei_menu_holds_print_and_preview_before_beenden();
    void print_commands_wait_for_articles_and_for_the_load();
    void pages_of_a_list_data();
    void pages_of_a_list();
    void the_grids_sorted_and_filtered_order_is_printed();
    void selected_rows_only();
    void a_compared_grid_prints_its_eight_columns_and_gone_articles();
    void a_page_range_keeps_the_documents_page_numbers();
    void price_text_is_red_on_paper();
    void landscape_paper_from_the_dialog_is_honoured();
    void preview_prints_what_it_shows();
    void a_file_that_cannot_be_written_is_reported();
    void preview_pages_through_the_same_pages();
    void typing_a_path_in_proc_as_output_file_reads_no_file();
    void the_output_files_browse_button_lists_by_name_only();
    void no_value_is_cut_that_fits_on_the_page_data();
    void no_value_is_cut_that_fits_on_the_page();
    void a_long_lists_longest_number_is_not_cut_wherever_it_stands();
    void a_print_that_fails_or_is_cancelled_leaves_the_earlier_file_data();
    void a_print_that_fails_or_is_cancelled_leaves_the_earlier_file();
    void a_file_that_cannot_be_written_gets_its_reason_data();
    void a_file_that_cannot_be_written_gets_its_reason();
    void an_open_preview_follows_a_comparison_that_lands();

private:
    bool load(int articles, const QString &name = QStringLiteral("preisliste.txt"));
    // Loads `bytes` as a list, and compares it with `older` unless that is empty.
    bool loadList(const QByteArray &bytes, const QByteArray &older = {});
    // Prints through Ctrl+P's dialog into `pdf`; `inDialog` may change the dialog's choices.
    bool printThroughDialog(const QString &pdf, const std::function<void(QPrintDialog *)> &inDialog = {});
    QString pdfPath(const QString &name) const { return m_dir->filePath(name); }

    // Declared before the window, so that it is destroyed after it: the folder outlives the window
    // that has files from it loaded.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TForm1> m_form;
};

// Builds the state each test starts from. The printer gets no output file here, so each test that
// prints has to set one, directly or through printThroughDialog().
void PrintTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_form = std::make_unique<TForm1>();
    // Points the global at this test's window; cleanup() takes it back.
    Form1 = m_form.get();
    m_form->setLoadPacing({std::chrono::microseconds(0), std::chrono::microseconds(0)});
    m_form->show();
    // A QVERIFY that fails in init() keeps the test itself from running. The window has to be
    // active because the print command is sent as a key press.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // Every page has the same paper, whatever the machine's printers.
    QPrinter &printer = m_form->printController()->printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

void PrintTest::cleanup()
{
    // Cleared first, so that the global does not point to a window being destroyed. The window
    // then goes before the folder.
    Form1 = nullptr;
    m_form.reset();
    m_dir.reset();
}

bool PrintTest::load(int count, const QString &name)
{
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(Captions + numberedArticles(count));
    // Closing writes out what is still buffered, so that the window reads the whole list.
    file.close();
    return loadThroughWindow(*m_form, file.fileName()).answered;
}

// Both files are checked for their full length, so a short write is not taken for a loaded list.
// False also covers a comparison that does not finish within ten seconds or finishes without being
// in effect.
bool PrintTest::loadList(const QByteArray &bytes, const QByteArray &older)
{
    QFile file(m_dir->filePath(QStringLiteral("liste.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (!loadThroughWindow(*m_form, file.fileName()).answered)
        return false;
    if (older.isEmpty())
        return true;
    QFile olderFile(m_dir->filePath(QStringLiteral("alt.txt")));
    if (!olderFile.open(QIODevice::WriteOnly) || olderFile.write(older) != older.size())
        return false;
    olderFile.close();
    ComparisonController *comparison = m_form->comparisonController();
    comparison->compareWith(olderFile.fileName());
    return QTest::qWaitFor([&] { return !comparison->reading(); }, 10000) && comparison->comparing();
}

// Returns after the dialog has closed and the print command has returned. True means that a print
// dialog was seen and that the file exists; a file from an earlier print meets the second
// condition too, so tests that reuse a path must check its contents.
bool PrintTest::printThroughDialog(const QString &pdf, const std::function<void(QPrintDialog *)> &inDialog)
{
    // Set ahead of the key press, so that the dialog opens with this file as its target.
    m_form->printController()->printer().setOutputFileName(pdf);
    ModalAnswerer answerer;
    bool sawDialog = false;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        // Another kind of dialog is left unanswered here and makes the result false.
        if (!dialog)
            return;
        sawDialog = true;
        if (inDialog)
            inDialog(dialog);
        // Runs after the caller's changes, even if the callback gave up early because a control
        // was missing. Callers therefore record what they managed to do in a flag.
        dialog->accept();
    });
    // A dialog of an earlier print may have taken the activation, and the shortcut needs the
    // window to be active.
    m_form->activateWindow();
    if (!QTest::qWaitForWindowActive(m_form.get()))
        return false;
    QWidget *focus = QApplication::focusWidget();
    // Blocks until the dialog has been answered, which is why the answer is registered above.
    // Without a focused widget the key goes to the window itself.
    QTest::keyClick(focus ? focus : m_form.get(), Qt::Key_P, Qt::ControlModifier);
    return sawDialog && QFileInfo::exists(pdf);
}

void PrintTest::datei_menu_holds_print_and_preview_before_beenden()
{
    TForm1 &form = *m_form;
    const QList<QAction *> items = form.Datei1->actions();
    const qsizetype exit = items.indexOf(form.Exit);
    // Also catches the -1 that indexOf() gives for a missing entry, and keeps exit - 4 a valid
    // index. The slice taken from there runs to the end of the menu, so comparing it with five
    // entries also shows that "Beenden" comes last.
    QVERIFY(exit >= 4);
    // The print commands stand together, set off by separators, directly above "Beenden".
    QCOMPARE(items.mid(exit - 4), (QList<QAction *>{items[exit - 4], form.Print, form.PrintPreview, items[exit - 1], form.Exit}));
    // The comparison above takes these two entries from the menu itself, so only these checks show
    // that they are separators.
    QVERIFY(items[exit - 4]->isSeparator());
    QVERIFY(items[exit - 1]->isSeparator());
    QCOMPARE(items.first(), form.LoadPreisliste);

    QCOMPARE(form.Print->text(), QStringLiteral("&Drucken..."));
    QCOMPARE(form.Print->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    QCOMPARE(form.PrintPreview->text(), QStringLiteral("Seiten&ansicht..."));
    QVERIFY(form.PrintPreview->shortcut().isEmpty());
    // The "@2x" images are the ones Qt picks on screens with double pixel density. A missing
    // resource would load as an empty image and fail the size comparison.
    for (const char *glyph : {"print", "print-preview"}) {
        const QString path = QStringLiteral(":/images/glyph-%1").arg(QLatin1String(glyph));
        QCOMPARE(QImage(path + ".png").size(), QSize(16, 16));
        QCOMPARE(QImage(path + "@2x.png").size(), QSize(32, 32));
    }
    QVERIFY(!form.Print->icon().isNull());
    QVERIFY(!form.PrintPreview->icon().isNull());
}

void PrintTest::print_commands_wait_for_articles_and_for_the_load()
{
    TForm1 &form = *m_form;
    QVERIFY2(!form.Print->isEnabled(), "a fresh grid holds no article");
    QVERIFY(!form.PrintPreview->isEnabled());

    QFile file(m_dir->filePath("liste.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Captions + numberedArticles(200));
    file.close();
    // Starts as true, so that the check fails if the callback does not run during the load.
    bool enabledDuringLoad = true;
    const LoadResult result = loadThroughWindow(form, file.fileName(), [&] {
        enabledDuringLoad = form.Print->isEnabled() || form.PrintPreview->isEnabled();
    });
    QVERIFY(result.answered);
    QVERIFY2(!enabledDuringLoad, "printing waits while a list is read");
    QVERIFY(form.Print->isEnabled());
    QVERIFY(form.PrintPreview->isEnabled());

    // A list of captions only leaves the grid without articles again.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Opening with WriteOnly has emptied the file, so the 200 articles are gone and the captions
    // are all that is left.
    file.write(Captions);
    file.close();
    QVERIFY(loadThroughWindow(form, file.fileName()).answered);
    QVERIFY(!form.Print->isEnabled());
    QVERIFY(!form.PrintPreview->isEnabled());
}

void PrintTest::pages_of_a_list_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    // A4 with 15 mm margins holds 49 rows of a fifth of an inch between the header line and
    // captions at the top and the footer at the bottom.
    QTest::newRow("one row") << 1 << 1;
    QTest::newRow("45 rows") << 45 << 1;
    QTest::newRow("exactly a page") << 49 << 1;
    QTest::newRow("a page plus one") << 50 << 2;
    // 2000 = 40 * 49 + 40, so the last page is partly filled.
    QTest::newRow("2000 rows") << 2000 << 41;
}

void PrintTest::pages_of_a_list()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QVERIFY(load(rows, QStringLiteral("werkstatt-liste.txt")));
    const QString pdf = pdfPath("liste.pdf");
    QVERIFY(printThroughDialog(pdf));

    // Counted twice, by pdfinfo and by the pages of extracted text. The second count also keeps
    // texts[page] in range below.
    QCOMPARE(pdfPageCount(pdf), pages);
    const QStringList texts = pdfPages(pdf);
    QCOMPARE(texts.size(), pages);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // The page says "Artikelnr." where the loaded list says "Artikelnummer".
    const QRegularExpression captionLine(
        QStringLiteral("Bezeichnung\\s+Artikelnr\\.\\s+Beschreibung\\s+Hinweis\\s+Preis\\s+Preis brutto"));
    for (int page = 0; page < pages; ++page) {
        const QString &text = texts[page];
        QVERIFY2(text.contains(QStringLiteral("werkstatt-liste.txt")), qPrintable(QString("page %1").arg(page + 1)));
        QVERIFY(text.contains(today));
        QVERIFY2(captionLine.match(text).hasMatch(), qPrintable(text.left(400)));
        QVERIFY(text.contains(QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pages)));
    }
    // Every row once, in the file's order.
    const QStringList printed = printedArticles(texts);
    // Asked first, because first() and last() need a list that is not empty. The padded names sort
    // alphabetically as they do numerically, so is_sorted() checks the order of the file.
    QCOMPARE(printed.size(), rows);
    QCOMPARE(printed.first(), articles({0}).first());
    QCOMPARE(printed.last(), articles({rows - 1}).first());
    QVERIFY(std::is_sorted(printed.begin(), printed.end()));
}

void PrintTest::the_grids_sorted_and_filtered_order_is_printed()
{
    QVERIFY(load(120));
    m_form->rowOrder()->sortByColumn(0);
    m_form->rowOrder()->sortByColumn(0); // descending
    // Only the articles holding "Artikel 001": 00100 to 00119.
    m_form->findController()->openFindBar();
    // The text alone does not hide rows; the box clicked next reduces the grid to the matches.
    m_form->FindBar1->findChild<QLineEdit *>(QStringLiteral("FindEdit"))->setText(QStringLiteral("Artikel 001"));
    m_form->FindBar1->findChild<QCheckBox *>(QStringLiteral("OnlyMatchesBox"))->click();
    // Shows that the filter took effect before the print, so that a failure below concerns the
    // printed order.
    QCOMPARE(m_form->gridModel()->rowCount(), 20);

    const QString pdf = pdfPath("sortiert.pdf");
    QVERIFY(printThroughDialog(pdf));
    QStringList expected;
    for (int n = 119; n >= 100; --n)
        expected << articles({n});
    QCOMPARE(printedArticles(pdfPages(pdf)), expected);
}

void PrintTest::a_compared_grid_prints_its_eight_columns_and_gone_articles()
{
    QVERIFY(load(3));
    QFile older(m_dir->filePath("alt.txt"));
    QVERIFY(older.open(QIODevice::WriteOnly));
    // Read against the loaded prices of 1,00 each: 00000 went up, 00001 went down, 00009 is gone,
    // and 00002 is missing here and so counts as new. 00009 has no gross price.
    older.write(Captions + "Artikel 00000,Nummer-0,Text,,,,,,0\\,50,2\\,00,\n"
                           "Artikel 00001,Nummer-1,Text,,,,,,2\\,00,2\\,00,\n"
                           "Artikel 00009,Nummer-9,Weg,,,,,,1\\,00,,\n");
    older.close();
    ComparisonController *comparison = m_form->comparisonController();
    comparison->compareWith(older.fileName());
    // Reading goes on in the event loop, so printing right away could still show the grid without
    // the comparison.
    QTRY_VERIFY(!comparison->reading());
    QVERIFY(comparison->comparing());
    // The screen's widths count for nothing on paper, where every column fits its texts.
    const int widths[] = {150, 100, 80, 50, 80, 80, 80, 100};
    for (int column = 0; column < 8; ++column)
        m_form->StringGrid1->setColumnWidth(column, widths[column]);

    const QString pdf = pdfPath("vergleich.pdf");
    QVERIFY(printThroughDialog(pdf));
    const QStringList pages = pdfPages(pdf);
    // Three current rows and one gone article fit on a page; the check also makes first() valid.
    QCOMPARE(pages.size(), 1);
    const QStringList lines = pages.first().split(QChar('\n'));
    // simplified() reduces the padding between the cells to single spaces, so the texts and their
    // order count but not their positions. An article that is not found gives an empty string.
    const auto lineOf = [&](const QString &article) {
        for (const QString &line : lines)
            if (line.contains(article))
                return line.simplified();
        return QString();
    };
    QVERIFY2(pages.first().contains(QStringLiteral("Vorher")) && pages.first().contains(QStringLiteral("Änderung")),
             qPrintable(pages.first()));
    // (1,00 - 0,50) / 0,50 = +100 %, and for the next article (1,00 - 2,00) / 2,00 = -50 %: the
    // older price is the base.
    QCOMPARE(lineOf("Artikel 00000"), QStringLiteral("Artikel 00000 Nummer-0 Text 1,00 € 2,00 € 0,50 € +100,0 %"));
    QCOMPARE(lineOf("Artikel 00001"), QStringLiteral("Artikel 00001 Nummer-1 Text 1,00 € 2,00 € 2,00 € -50,0 %"));
    QCOMPARE(lineOf("Artikel 00002"), QStringLiteral("Artikel 00002 Nummer-2 Text 1,00 € 2,00 € neu"));
    QCOMPARE(lineOf("Artikel 00009"), QStringLiteral("Artikel 00009 Nummer-9 Weg 1,00 € entfallen"));
}

void PrintTest::selected_rows_only()
{
    QVERIFY(load(60));
    QAbstractItemModel *model = m_form->StringGrid1->model();
    m_form->StringGrid1->setCurrentIndex(model->index(5, 0));
    // A block from row 5, column 0 to row 7, column 5, both ends included. It replaces the
    // selection that setting the current index may have made.
    m_form->StringGrid1->selectionModel()->select(QItemSelection(model->index(5, 0), model->index(7, 5)),
                                                  QItemSelectionModel::ClearAndSelect);

    bool offered = false;
    const QString pdf = pdfPath("auswahl.pdf");
    QVERIFY(printThroughDialog(pdf, [&](QPrintDialog *dialog) {
        offered = dialog->testOption(QAbstractPrintDialog::PrintSelection);
        // If the button is not found, all 60 rows are printed and the comparison of the articles
        // fails.
        if (auto *selection = dialog->findChild<QRadioButton *>(QStringLiteral("printSelection")))
            selection->click();
    }));
    QVERIFY(offered);
    QCOMPARE(pdfPageCount(pdf), 1);
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(printedArticles(pages), articles({5, 6, 7}));
    // The pages of a selection are counted on their own; the whole list would give "von 2".
    QVERIFY(pages.first().contains(QStringLiteral("Seite 1 von 1")));

    // Without a selection the dialog does not offer it.
    m_form->StringGrid1->selectionModel()->clearSelection();
    offered = true;
    // Written to a second file, because an existing "auswahl.pdf" would satisfy
    // printThroughDialog() without a new print.
    QVERIFY(printThroughDialog(pdfPath("alle.pdf"), [&](QPrintDialog *dialog) {
        offered = dialog->testOption(QAbstractPrintDialog::PrintSelection);
    }));
    QVERIFY(!offered);
    QCOMPARE(printedArticles(pdfPages(pdfPath("alle.pdf"))).size(), 60);
}

void PrintTest::a_page_range_keeps_the_documents_page_numbers()
{
    QVERIFY(load(2000));
    const QString pdf = pdfPath("seiten.pdf");
    bool chosen = false;
    QVERIFY(printThroughDialog(pdf, [&](QPrintDialog *dialog) {
        auto *range = dialog->findChild<QRadioButton *>(QStringLiteral("printRange"));
        auto *from = dialog->findChild<QSpinBox *>(QStringLiteral("from"));
        auto *to = dialog->findChild<QSpinBox *>(QStringLiteral("to"));
        // A missing or disabled control leaves `chosen` false, and the test stops there instead of
        // judging pages nobody asked for.
        if (!range || !from || !to || !range->isEnabled())
            return;
        range->click();
        from->setValue(40);
        to->setValue(41);
        // Spin boxes clamp what they are given. Were the dialog's upper limit below 41, the value
        // read back would differ.
        chosen = from->value() == 40 && to->value() == 41;
    }));
    QVERIFY(chosen);
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 2);
    QVERIFY(pages[0].contains(QStringLiteral("Seite 40 von 41")));
    QVERIFY(pages[1].contains(QStringLiteral("Seite 41 von 41")));
    const QStringList printed = printedArticles(pages);
    // 49 rows of the full page 40 and the 40 rows left for page 41. The first is article 39 * 49 =
    // 1911, counted from 0.
    QCOMPARE(printed.size(), 49 + 40);
    QCOMPARE(printed.first(), articles({39 * 49}).first());
    QCOMPARE(printed.last(), articles({1999}).first());
}

void PrintTest::price_text_is_red_on_paper()
{
    QVERIFY(load(10));
    const QString pdf = pdfPath("farben.pdf");
    QVERIFY(printThroughDialog(pdf));
    const QString prefix = m_dir->filePath("seite");
    // The result is not looked at: -singlefile writes "seite.png" without a page number, and
    // loading that image shows whether the tool worked.
    run("pdftoppm", {"-r", "100", "-png", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
    QImage page(prefix + ".png");
    QVERIFY(!page.isNull());
    page = page.convertToFormat(QImage::Format_RGB32);

    // Six columns of equal width across the printable part (15 mm margins, 100 dpi).
    const double margin = 15 / 25.4 * 100;
    // 15 mm are about 59 pixels at 100 dpi, and A4 is about 827 wide, so each column is about 118
    // pixels.
    const double column = (page.width() - 2 * margin) / 6;
    auto count = [&](int col, auto &&is) {
        int found = 0;
        // The upper half is enough: ten rows of a fifth of an inch take two inches. The two pixels
        // left out on either side keep the neighbouring columns out of the count.
        for (int y = int(margin); y < page.height() / 2; ++y)
            for (int x = int(margin + col * column) + 2; x < int(margin + (col + 1) * column) - 2; ++x)
                found += is(QColor(page.pixel(x, y))) ? 1 : 0;
        return found;
    };
    // Strict limits, which pixels blended with white at the edges of letters do not meet. The
    // checks ask for more than 20 pixels because the exact number depends on how the font is
    // rendered.
    const auto red = [](const QColor &c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; };
    const auto blue = [](const QColor &c) { return c.blue() > 200 && c.red() < 90 && c.green() < 90; };
    QVERIFY2(count(4, red) > 20, "the Preis column's text is red");
    QCOMPARE(count(0, red), 0);
    QVERIFY2(count(0, blue) > 20, "the first column's text is blue");
    QCOMPARE(count(4, blue), 0);
}

void PrintTest::landscape_paper_from_the_dialog_is_honoured()
{
    QVERIFY(load(2000));
    const QString pdf = pdfPath("quer.pdf");
    // Landscape is chosen in the dialog's "Eigenschaften", a dialog of its own over it.
    bool chosen = false;
    QVERIFY(printThroughDialog(pdf, [&](QPrintDialog *dialog) {
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("properties"));
        if (!button)
            return;
        // The click blocks in the properties dialog's own event loop, so its answer has to be
        // ready before the click.
        answerNested(dialog, [&] { button->click(); }, [&](QWidget *properties) {
            if (auto *landscape = properties->findChild<QRadioButton *>(QStringLiteral("landscape"))) {
                landscape->click();
                chosen = landscape->isChecked();
            }
            // Outside the if, because a dialog left open would keep the click from returning.
            static_cast<QDialog *>(properties)->accept();
        });
    }));
    QVERIFY(chosen);
    // A4 across holds 32 rows of the 2000: 63 pages, each wider than high.
    QCOMPARE(pdfPageCount(pdf), 63);
    // A4 is 841.89 x 595.28 points, so a width of 841 or 842 is accepted. 62 full pages take 62 *
    // 32 = 1984 rows, and the last 16 are on page 63.
    const QString info = QString::fromUtf8(run("pdfinfo", {pdf}));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12](\\.\\d+)? x 595(\\.\\d+)? pts"))), qPrintable(info.section(QStringLiteral("Page size"), 1).left(60)));
    const QStringList pages = pdfPages(pdf);
    QVERIFY(pages.last().contains(QStringLiteral("Seite 63 von 63")));
    QCOMPARE(printedArticles(pages).size(), 2000);
}

void PrintTest::preview_prints_what_it_shows()
{
    QVERIFY(load(60));
    const QString pdf = pdfPath("aus-der-ansicht.pdf");
    m_form->printController()->printer().setOutputFileName(pdf);
    ModalAnswerer answerer;
    bool previewOpen = false;
    answerer.then([&](QWidget *modal) {
        auto *preview = qobject_cast<PrintPreviewDialog *>(modal);
        if (!preview)
            return;
        // Three dialogs deep: the preview's button opens the print dialog, and accepting that
        // prints. Nothing here closes the preview, so trigger() returns only if it closes by
        // itself.
        answerNested(preview, [&] { preview->PrintButton->click(); }, [&](QWidget *nested) {
            auto *dialog = qobject_cast<QPrintDialog *>(nested);
            if (!dialog)
                return;
            previewOpen = dialog->parentWidget() == preview;
            dialog->accept();
        });
    });
    m_form->PrintPreview->trigger();
    QVERIFY(answerer.allAnswered());
    QVERIFY2(previewOpen, "the print dialog opens over the preview");
    QVERIFY2(!QApplication::activeModalWidget(), "the preview closes once its pages are printed");
    // 60 rows are one page of 49 and one of 11.
    QCOMPARE(pdfPageCount(pdf), 2);
    QCOMPARE(printedArticles(pdfPages(pdf)).size(), 60);
}

void PrintTest::a_file_that_cannot_be_written_is_reported()
{
    QVERIFY(load(5));
    // Kept to show that a failed print leaves the status bar as it was.
    const QString status = m_form->StatusBar1->currentMessage();
    const QString pdf = QStringLiteral("/proc/keine-datei.pdf");
    m_form->printController()->printer().setOutputFileName(pdf);
    ModalAnswerer answerer;
    // Calling accept() goes past the checks behind the dialog's OK button, so the failure is met
    // by the print itself.
    answerer.then([](QWidget *modal) {
        if (auto *dialog = qobject_cast<QPrintDialog *>(modal))
            dialog->accept();
    });
    QString message;
    Qt::TextFormat format = Qt::AutoText;
    // Answers are given in the order they were queued, so this one belongs to the box that follows
    // the print dialog.
    answerer.thenMessage(&message, nullptr, &format);
    m_form->Print->trigger();
    QVERIFY(answerer.allAnswered());
    // /proc is there, and takes no new file.
    QCOMPARE(message, QStringLiteral("Der Druck ist fehlgeschlagen: Keine Berechtigung, in den Ordner /proc zu schreiben."));
    // The message contains a path, and as plain text none of it can be taken for markup.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(m_form->StatusBar1->currentMessage(), status);
    QCOMPARE(m_form->gridModel()->rowCount(), 5);
    QVERIFY(m_form->Print->isEnabled());
}

void PrintTest::preview_pages_through_the_same_pages()
{
    // 100 rows are 49 + 49 + 2, the three pages that the two clicks below step through.
    QVERIFY(load(100));
    ModalAnswerer answerer;
    int pageCount = 0;
    QString countText;
    QList<int> shownPages;
    bool paperHasInk = false;
    bool lastPageEndsTheWay = false;
    QString printedFooter;
    answerer.then([&](QWidget *modal) {
        auto *preview = qobject_cast<PrintPreviewDialog *>(modal);
        if (!preview)
            return;
        pageCount = preview->pages().pageCount();
        countText = preview->PageCountLabel->text();
        // page() counts from 0 and the spin box from 1. Three pages, two clicks and a jump back to
        // 1 therefore give 0, 1, 2, 0.
        shownPages << preview->PageView1->page();
        preview->NextPageButton->click();
        shownPages << preview->PageView1->page();
        preview->NextPageButton->click();
        shownPages << preview->PageView1->page();
        // Read while the last page is in view, before the spin box goes back to the first.
        lastPageEndsTheWay = !preview->NextPageButton->isEnabled();
        preview->PageSpinBox->setValue(1);
        shownPages << preview->PageView1->page();
        printedFooter = preview->pages().footerText(preview->PageView1->page());

        // The sheet in view carries the page's coloured text.
        const QImage shot = preview->PageView1->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shot.height() && !paperHasInk; ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c(shot.pixel(x, y));
                // Looser than the limits used on the PDF's image, because the view draws the sheet
                // at a size of its own and thin letters blend more with the paper. The first
                // column's blue is what is looked for.
                if (c.blue() > 150 && c.red() < 100 && c.green() < 100) {
                    paperHasInk = true;
                    break;
                }
            }
        // Ends the modal preview; the trigger below would not return without it.
        preview->CloseButton->click();
    });
    m_form->PrintPreview->trigger();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(pageCount, 3);
    QCOMPARE(countText, QStringLiteral("von 3"));
    QCOMPARE(shownPages, (QList<int>{0, 1, 2, 0}));
    QCOMPARE(printedFooter, QStringLiteral("Seite 1 von 3"));
    QVERIFY(paperHasInk);
    QVERIFY(lastPageEndsTheWay);
}

void PrintTest::typing_a_path_in_proc_as_output_file_reads_no_file()
{
    // /proc/kmsg waits for the next kernel message when read; only root may open it.
    if (!QFileInfo(QStringLiteral("/proc/kmsg")).isReadable())
        QSKIP("/proc/kmsg cannot be read by this user, so it cannot block either");
    QVERIFY(load(5));
    m_form->printController()->printer().setOutputFileName(pdfPath("ziel.pdf"));

    FreezeWatchdog watchdog(std::chrono::seconds(20));
    QString typed;
    long long longestGapMs = 0;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return;
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        // If the field is missing or disabled, `typed` stays empty and the comparison below fails.
        if (field && field->isEnabled()) {
            field->setFocus();
            field->clear();
            // Typed key by key, because setText() would not set off the completer.
            QTest::keyClicks(field, QStringLiteral("/proc/"));
            QTest::qWait(300); // the completer lists /proc meanwhile
            QTest::keyClicks(field, QStringLiteral("x.pdf"));
            typed = field->text();
            QElapsedTimer clock;
            clock.start();
            QElapsedTimer gap;
            gap.start();
            // Measures for two seconds how long each 20 ms wait really takes. Anything that blocks
            // the event loop stretches a gap, and a gap of a second fails the test.
            while (clock.elapsed() < 2000) {
                QTest::qWait(20);
                longestGapMs = std::max(longestGapMs, gap.restart());
            }
        }
        // Nothing is to be printed; only the typing matters.
        dialog->reject();
    });
    m_form->Print->trigger();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(typed, QStringLiteral("/proc/x.pdf"));
    QVERIFY2(longestGapMs < 1000, qPrintable(QString::number(longestGapMs)));
}

void PrintTest::no_value_is_cut_that_fits_on_the_page_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("older"); // compared with, unless empty
    QTest::addColumn<QStringList>("whole"); // each printed in full
    QTest::addColumn<QString>("cut");       // the one text that ends in "…", or none
    QTest::addColumn<bool>("across");       // the dialog offered landscape paper

    QByteArray numbers = Captions;
    QStringList numbered;
    // Each number is "P-" and a digit repeated to the wanted length: length 12 gives "P-" and ten
    // times "2". All fifteen stand in one column, which has to fit the longest of 20 characters.
    for (int length = 6; length <= 20; ++length) {
        const QByteArray number = "P-" + QByteArray(length - 2, '0' + char(length % 10));
        numbers += "Schraube Nr" + QByteArray::number(length) + "," + number + ",Teil,,,,,,1.234\\,56,99\\,90,\n";
        numbered << QString::fromLatin1(number);
    }
    QTest::newRow("article numbers of 6 to 20 characters")
        << numbers << QByteArray() << (numbered << QStringLiteral("Artikelnr.") << QStringLiteral("1.234,56 €")) << QString()
        << false;

    QTest::newRow("13 digits and prices in thousands")
        << Captions + "Schraube Nr0000,4006208123456,Teil 0,,,,,,1.234\\,56,12.345\\,67,\n"
        << QByteArray()
        << QStringList{"Schraube Nr0000", "4006208123456", "Teil 0", "1.234,56 €", "12.345,67 €", "Bezeichnung", "Artikelnr.",
                       "Beschreibung", "Hinweis", "Preis brutto"}
        << QString() << false;

    // Here the captions decide the widths, as the values are at most four characters apart from
    // the prices. The article number's caption is expected as "Artikelnr.", the others as the list
    // has them.
    QTest::newRow("captions longer than their values")
        << QByteArray("Bezeichnung des Artikels,Artikelnummer,Beschreibung des Artikels,Hinweis zur Lieferung,,,,,"
                      "Einkaufspreis netto,Verkaufspreis brutto,\n"
                      "M4,A1,kurz,x,,,,,1\\,00,2\\,00,\n")
        << QByteArray()
        << QStringList{"Bezeichnung des Artikels", "Artikelnr.", "Beschreibung des Artikels", "Hinweis zur Lieferung",
                       "Einkaufspreis netto", "Verkaufspreis brutto"}
        << QString() << false;

    // 5 + 295 = 300 characters, with a recognisable beginning that is still readable after the
    // cut.
    const QByteArray longText = QByteArray("Lang ") + QByteArray(295, 'x');
    QTest::newRow("a description of 300 characters is the only text cut")
        << Captions + "Schraube Nr0000,P-000001,Teil 0,,,,,,1.234\\,56,99\\,90,\n"
                      "Schraube Nr0001,4006208123456,"
               + longText + ",Hinweis hier,,,,,12.345\\,67,0\\,10,\n"
        << QByteArray()
        << QStringList{"Schraube Nr0001", "4006208123456", "Hinweis hier", "12.345,67 €", "P-000001", "Teil 0", "Hinweis"}
        << QStringLiteral("Lang xxxxxxxxxx") << true;

    // 1 << 20 is 1048576 characters, in a field that must not take room from its neighbours.
    QTest::newRow("a cell of a megabyte is the only text cut")
        << Captions + "Schraube Nr0000,4006208123456," + QByteArray(1 << 20, 'y') + ",Hinweis hier,,,,,1.234\\,56,0\\,10,\n"
        << QByteArray()
        << QStringList{"Schraube Nr0000", "4006208123456", "Hinweis hier", "1.234,56 €", "0,10 €", "Beschreibung"}
        << QStringLiteral("yyyyyyyyyy") << true;

    // Against the older list, "Schraube" falls from 5,00 to 0,00 (-100 %), "Mutter" keeps its
    // price while the gross price goes from 100,00 to 112,30 (VK +12,3 %), "Scheibe" doubles from
    // 1.234,56 to 2.469,12, and "Weg" is gone.
    QTest::newRow("eight compared columns")
        << Captions + "Schraube Nr0000,4006208123456,Teil 0,,,,,,0\\,00,1.234\\,56,\n"
                      "Mutter,P-000001,Teil 1,,,,,,10\\,00,112\\,30,\n"
                      "Scheibe,P-000002,Teil 2,,,,,,2.469\\,12,1\\,00,\n"
        << Captions + "Schraube Nr0000,4006208123456,Teil 0,,,,,,5\\,00,1.234\\,56,\n"
                      "Mutter,P-000001,Teil 1,,,,,,10\\,00,100\\,00,\n"
                      "Scheibe,P-000002,Teil 2,,,,,,1.234\\,56,1\\,00,\n"
                      "Weg,P-000009,Alt,,,,,,1\\,00,1\\,00,\n"
        << QStringList{"-100,0 %", "VK +12,3 %", "+100,0 %", "entfallen", "5,00 €", "100,00 €", "1.234,56 €", "2.469,12 €",
                       "Vorher", "Änderung", "4006208123456", "Artikelnr."}
        << QString() << false;
}

void PrintTest::no_value_is_cut_that_fits_on_the_page()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, older);
    QFETCH(QStringList, whole);
    QFETCH(QString, cut);
    QFETCH(bool, across);
    QVERIFY(loadList(list, older));

    QPageLayout::Orientation offered = QPageLayout::Portrait;
    const QString pdf = pdfPath("breiten.pdf");
    // Read before the dialog is accepted and without changing it, so this is the orientation the
    // dialog was opened with.
    QVERIFY(printThroughDialog(pdf, [&](QPrintDialog *dialog) { offered = dialog->printer()->pageLayout().orientation(); }));
    QCOMPARE(offered == QPageLayout::Landscape, across);

    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    const QString &page = pages.first();
    for (const QString &text : whole)
        QVERIFY2(page.contains(text), qPrintable(text + QStringLiteral(" is not printed whole in\n") + page));
    const QStringList lines = page.split(QChar('\n'));
    QStringList elided;
    // Collects the lines with an ellipsis, U+2026, the mark of a cut text.
    for (const QString &line : lines)
        if (line.contains(QChar(0x2026)))
            elided << line;
    if (cut.isEmpty()) {
        QVERIFY2(elided.isEmpty(), qPrintable(elided.join(QChar('\n'))));
    } else {
        QCOMPARE(elided.size(), 1);
        // The cut text must begin as expected and go on in word characters up to the ellipsis. How
        // many fit is left open, as that depends on the font.
        QVERIFY2(elided.first().contains(QRegularExpression(QRegularExpression::escape(cut) + QStringLiteral("\\w*…"))),
                 qPrintable(elided.first()));
        // One ellipsis in the one line, so no second value of the same row was cut.
        QCOMPARE(elided.first().count(QChar(0x2026)), 1);
    }
}

void PrintTest::a_long_lists_longest_number_is_not_cut_wherever_it_stands()
{
    // Long lists are measured from a sample of their rows and their longest texts: the one
    // long number stands in a row the sample passes over. The descriptions take every bit of
    // room left, so that the number's column is no wider than what was measured.
    constexpr int Rows = 20000;
    constexpr int LongRow = 12346;
    QByteArray list = Captions + numberedArticles(Rows);
    // Replaces the description in all rows with 200 characters.
    list.replace(",Text,", "," + QByteArray(200, 't') + ",");
    // 20 characters, against 12 in "Nummer-12346", the longest kind of number in the other rows.
    const QByteArray number = "Q-" + QByteArray(18, '8');
    const QByteArray row = "Artikel " + QByteArray::number(LongRow).rightJustified(5, '0') + ",Nummer-" + QByteArray::number(LongRow) + ",";
    const qsizetype at = list.indexOf(row);
    // A search that found nothing would give -1 and make the replacement below meaningless.
    QVERIFY(at > 0);
    list.replace(at, row.size(), "Artikel " + QByteArray::number(LongRow) + "," + number + ",");
    QVERIFY(loadList(list));

    const QString pdf = pdfPath("lang.pdf");
    bool across = false;
    QVERIFY(printThroughDialog(pdf, [&](QPrintDialog *dialog) {
        // A4 holds 49 rows upright, 32 across; the long descriptions want it across.
        across = dialog->printer()->pageLayout().orientation() == QPageLayout::Landscape;
        // Rows count from 0 and pages from 1: 12346 / 32 = 385, so the row is on page 386, after
        // 385 * 32 = 12320 others. Only that page is printed.
        const int page = LongRow / (across ? 32 : 49) + 1;
        auto *range = dialog->findChild<QRadioButton *>(QStringLiteral("printRange"));
        auto *from = dialog->findChild<QSpinBox *>(QStringLiteral("from"));
        auto *to = dialog->findChild<QSpinBox *>(QStringLiteral("to"));
        if (!range || !from || !to)
            return;
        range->click();
        from->setValue(page);
        to->setValue(page);
    }));
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    QVERIFY(across);
    // Takes the rest of the number's line: what stands before the number back to the line break,
    // and what follows it up to the next one.
    const QString line = pages.first().section(QString::fromLatin1(number), 0, 0).section(QChar('\n'), -1) +
                         pages.first().section(QString::fromLatin1(number), 1).section(QChar('\n'), 0, 0);
    QVERIFY2(pages.first().contains(QString::fromLatin1(number)), qPrintable(pages.first()));
    QVERIFY2(line.startsWith(QStringLiteral("Artikel 12346")) && line.count(QChar(0x2026)) == 1,
             qPrintable(line)); // only the description is cut
}

void PrintTest::a_print_that_fails_or_is_cancelled_leaves_the_earlier_file_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("diskFull"); // else the print is cancelled in its progress
    // The print has to grow beyond the limit of 32 KiB set in the test. The cancelled one has to
    // last long enough for its progress dialog to be met.
    QTest::newRow("the disk fills up") << 3000 << true;
    QTest::newRow("cancelled part way") << 20000 << false;
}

void PrintTest::a_print_that_fails_or_is_cancelled_leaves_the_earlier_file()
{
    QFETCH(int, rows);
    QFETCH(bool, diskFull);
    QVERIFY(load(rows));
    const QString pdf = pdfPath("ziel.pdf");
    // Not a PDF at all, so any writing into the file would show.
    const QByteArray earlier = "die Datei vom letzten Mal";
    {
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    // Hidden files are listed as well, so that a temporary file left behind would be noticed.
    const QStringList files = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);

    m_form->printController()->printer().setOutputFileName(pdf);
    QString message;
    Qt::TextFormat format = Qt::AutoText;
    bool cancelled = false;
    {
        // Declared first in this block, so it is destroyed last, and gone before the next print
        // below, which has to succeed. The list was loaded before the limit applied.
        std::optional<FileSizeLimit> limit;
        if (diskFull)
            limit.emplace(32 * 1024);
        ModalAnswerer answerer;
        answerer.then([](QWidget *modal) {
            if (auto *dialog = qobject_cast<QPrintDialog *>(modal))
                dialog->accept();
        });
        // The message may come after the progress has shown, or before: it is looked for
        // whatever else comes.
        QTimer messages;
        QObject::connect(&messages, &QTimer::timeout, [&] {
            // Looks at whatever is modal every 2 ms, independently of the queued answers, and
            // closes the message so that the print command can return.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                message = box->text();
                format = box->textFormat();
                box->button(QMessageBox::Ok)->click();
            }
        });
        messages.start(2);
        if (!diskFull)
            answerer.then([&](QWidget *modal) {
                if (auto *progress = qobject_cast<QProgressDialog *>(modal)) {
                    progress->cancel();
                    cancelled = true;
                }
            });
        m_form->Print->trigger();
        QVERIFY(answerer.allAnswered());
    }
    if (diskFull) {
        QCOMPARE(message, QStringLiteral("Der Druck ist fehlgeschlagen: Die Datei %1 wird zu groß.").arg(pdf));
        QCOMPARE(format, Qt::PlainText);
    } else {
        QVERIFY(cancelled);
        // Cancelling is the user's own choice and brings no message.
        QCOMPARE(message, QString());
    }
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), files);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The target still holds the earlier bytes, so neither a partial nor an empty file has
    // replaced it.
    QCOMPARE(file.readAll(), earlier);
    file.close();

    // The next print is whole, and takes the earlier file's place.
    QVERIFY(printThroughDialog(pdf));
    QVERIFY2(!QApplication::activeModalWidget(), "no message after a print that worked");
    QCOMPARE(printedArticles(pdfPages(pdf)).size(), rows);
    // The file was there before, so a print that replaces it leaves the same names in the folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), files);
}

void PrintTest::a_file_that_cannot_be_written_gets_its_reason_data()
{
    QTest::addColumn<QString>("path"); // below the test's folder
    QTest::addColumn<QString>("reason");
    // The %1 in each reason stands for the test's folder, which is known only when the test runs.
    QTest::newRow("a folder that does not exist")
        << QStringLiteral("fehlt/liste.pdf") << QStringLiteral("Den Ordner %1/fehlt gibt es nicht.");
    // preisliste.txt is the name load() gives its list, so it exists as a plain file.
    QTest::newRow("a file used as a folder")
        << QStringLiteral("preisliste.txt/liste.pdf") << QStringLiteral("%1/preisliste.txt ist eine Datei, kein Ordner.");
    // 296 + 4 = 300 characters, more than the 255 bytes usual for a file name on Linux.
    const QString longName = QString(296, QChar('n')) + QStringLiteral(".pdf");
    QTest::newRow("a name of 300 characters")
        << longName << QStringLiteral("Der Name der Datei %1/") + longName + QStringLiteral(" ist zu lang.");
}

void PrintTest::a_file_that_cannot_be_written_gets_its_reason()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QVERIFY(load(5));
    // AllEntries includes folders, so creating the missing folder instead of reporting it would be
    // noticed.
    const QStringList files = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // A valid name to open the dialog with; the test's path replaces it in the dialog's own field.
    m_form->printController()->printer().setOutputFileName(pdfPath(QStringLiteral("anfang.pdf")));

    QString message;
    Qt::TextFormat format = Qt::AutoText;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return;
        dialog->findChild<QLineEdit *>(QStringLiteral("filename"))->setText(pdfPath(path));
        // The dialog's own OK button, whose checks a call of accept() would pass by; clicked
        // once this answer has returned, so that a box the click opens is answered as well.
        for (auto *buttons : dialog->findChildren<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly))
            if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
                QMetaObject::invokeMethod(ok, &QPushButton::click, Qt::QueuedConnection);
    });
    answerer.thenMessage(&message, nullptr, &format);
    // Needed only if the dialog stayed open after the message, which is why this test does not ask
    // whether all answers were used.
    answerer.then([](QWidget *modal) {
        if (auto *dialog = qobject_cast<QPrintDialog *>(modal)) // still open: it turned the file down itself
            dialog->reject();
    });
    m_form->Print->trigger();
    QCOMPARE(message, QStringLiteral("Der Druck ist fehlgeschlagen: ") + reason.arg(m_dir->path()));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
    QVERIFY(m_form->Print->isEnabled());
}

void PrintTest::an_open_preview_follows_a_comparison_that_lands()
{
    // 60 rows are two pages; the older list adds 60 gone articles: three pages.
    QVERIFY(load(60));
    QByteArray older = Captions;
    // None of these names is in the loaded list, so all 60 count as gone: 120 rows are 49 + 49 +
    // 22.
    for (int i = 0; i < 60; ++i)
        older += "Alt " + QByteArray::number(i) + ",Weg-" + QByteArray::number(i) + ",Text,,,,,,1\\,00,2\\,00,\n";
    QFile olderFile(m_dir->filePath("alt.txt"));
    QVERIFY(olderFile.open(QIODevice::WriteOnly));
    olderFile.write(older);
    olderFile.close();
    const QString pdf = pdfPath("aus-der-ansicht.pdf");
    m_form->printController()->printer().setOutputFileName(pdf);

    ComparisonController *comparison = m_form->comparisonController();
    QStringList shownBefore, shownAfter;
    std::size_t columnsBefore = 0, columnsAfter = 0;
    bool landed = false;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *preview = qobject_cast<PrintPreviewDialog *>(modal);
        if (!preview)
            return;
        // Taken before the comparison starts, while the preview still shows the plain grid.
        columnsBefore = preview->pages().columnWidths().size();
        shownBefore << preview->PageCountLabel->text() << preview->pages().footerText(0);
        comparison->compareWith(olderFile.fileName());
        // Waiting runs the event loop, in which the older list is read while the preview stays
        // open.
        landed = QTest::qWaitFor([&] { return !comparison->reading() && comparison->comparing(); }, 10000);
        QTest::qWait(50); // the preview takes the new grid once it has settled
        columnsAfter = preview->pages().columnWidths().size();
        shownAfter << preview->PageCountLabel->text() << preview->pages().footerText(0);
        answerNested(preview, [&] { preview->PrintButton->click(); }, [&](QWidget *nested) {
            if (auto *dialog = qobject_cast<QPrintDialog *>(nested))
                dialog->accept();
        });
    });
    m_form->PrintPreview->trigger();
    QVERIFY(answerer.allAnswered());
    QVERIFY(landed);
    QCOMPARE(columnsBefore, std::size_t(6));
    QCOMPARE(shownBefore, (QStringList{"von 2", "Seite 1 von 2"}));
    // "Vorher" and "Änderung" join the six columns of a plain list.
    QCOMPARE(columnsAfter, std::size_t(8));
    QCOMPARE(shownAfter, (QStringList{"von 3", "Seite 1 von 3"}));
    // What the preview showed last is what was printed.
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 3);
    QVERIFY(pages.first().contains(QStringLiteral("Seite 1 von 3")));
    QVERIFY(pages.first().contains(QStringLiteral("Änderung")));
    QVERIFY(pages.last().contains(QStringLiteral("entfallen")));
}

void PrintTest::the_output_files_browse_button_lists_by_name_only()
{
    QVERIFY(load(5));
    const QString pdf = pdfPath("gewaehlt.pdf");
    m_form->printController()->printer().setOutputFileName(pdfPath("anfang.pdf"));
    bool nameOnly = false;
    QString chosen;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return;
        auto *browse = dialog->findChild<QAbstractButton *>(QStringLiteral("fileBrowser"));
        if (!browse)
            return;
        // The button's click blocks while the file dialog is open, so the path is entered by the
        // nested answer.
        answerNested(dialog, [&] { browse->click(); }, [&](QWidget *nested) {
            auto *files = qobject_cast<QFileDialog *>(nested);
            if (!files)
                return;
            // Compares the provider object itself, so another provider would not pass, whatever
            // icons it gives.
            nameOnly = files->iconProvider() == nameOnlyFileIconProvider();
            typeIntoFileDialog(files, pdf);
        });
        // Read after the file dialog has closed, to see that its choice arrived in the print
        // dialog's field.
        chosen = dialog->findChild<QLineEdit *>(QStringLiteral("filename"))->text();
        dialog->accept();
    });
    m_form->Print->trigger();
    QVERIFY(answerer.allAnswered());
    QVERIFY2(nameOnly, "the file dialog of the \"...\" button tells types by name only");
    QCOMPARE(chosen, pdf);
    // Five rows make one page. A print that still went to anfang.pdf would leave no file here and
    // give -1.
    QCOMPARE(pdfPageCount(pdf), 1);
}

int main(int argc, char *argv[])
{
    // Must exist before the first window, and exec runs the tests inside the viewer's own
    // application class.
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    PrintTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PrintTest.moc"
