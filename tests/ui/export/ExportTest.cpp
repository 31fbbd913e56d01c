// Exporting what the grid shows, through the main window's menu and dialog, with the files
// read back by readers that share no code with the viewer (openpyxl and Python's csv module).

#include "app/Application.h"
#include "compare/ComparisonBar.h"
#include "compare/ComparisonController.h"
#include "ListBytes.h"
#include "ModalAnswerer.h"
#include "grid/PriceGridModel.h"
#include "app/Unit1.h"
#include "export/ExportController.h"
#include "export/ExportFileDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <memory>
#include <tuple>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>

namespace {

// The first line of each list that write() makes. It has eleven fields, of which six carry a
// caption: fields 0 to 3, 8 and 9. The grid and the exports show these as columns 0 to 5, so a
// purchase price in field 8 of the file is checked in column 4.
const QByteArray Captions = "Bezeichnung,Artikelnummer,Beschreibung,Hinweis,,,,,Einkaufspreis,Verkaufspreis,\n";

// What a spreadsheet sees of an exported file.
struct ReadBack
{
    // The reader's whole answer. It stays empty if the reader failed, and the accessors below then
    // give empty values, so a comparison fails instead of the test crashing.
    QJsonObject file;
    QJsonArray rows() const { return file.value(QStringLiteral("rows")).toArray(); }
    // Row 0 holds the captions and the first article is row 1. An index out of range gives an
    // empty object, as QJsonArray::at() returns an undefined value there.
    QJsonObject cell(int row, int column) const { return rows().at(row).toArray().at(column).toObject(); }
    // Takes both forms the reader answers with: an object with a "value" for a workbook's cell,
    // and a plain string for a CSV cell. The caption comes first, so the list is one longer than
    // the number of articles.
    QStringList column(int column) const
    {
        QStringList cells;
        for (const QJsonValue &row : rows()) {
            const QJsonValue cell = row.toArray().at(column);
            cells << (cell.isObject() ? cell.toObject().value(QStringLiteral("value")).toVariant().toString()
                                      : cell.toString());
        }
        return cells;
    }
};

// Runs the Python script named by PRICELIST_EXPORT_READER on the file and parses the JSON it
// prints. On a timeout of 60 seconds or an exit code other than 0, the script's error output goes
// into the test log and the result is empty.
ReadBack readBack(const QString &path)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(PRICELIST_EXPORT_READER), path});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        qWarning("%s", reader.readAllStandardError().constData());
        return {};
    }
    return {QJsonDocument::fromJson(reader.readAllStandardOutput()).object()};
}

// The export's progress window, while it shows.
QProgressDialog *shownProgress()
{
    // The progress window is not modal, so QApplication::activeModalWidget() would not give it. A
    // hidden one counts as none, which lets the tests ask whether the progress is gone.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *progress = qobject_cast<QProgressDialog *>(window); progress && progress->isVisible())
            return progress;
    return nullptr;
}

// A list long enough for its export to show its progress.
QByteArray manyArticles(int count)
{
    QByteArray many;
    for (int i = 0; i < count; ++i)
        many += "Artikel " + QByteArray::number(i) + ",N" + QByteArray::number(i)
              + ",Eine Beschreibung von etwas Länge,Hinweis,,,,,1\\,00,2\\,00,\n";
    return many;
}

// Each article brings special cases: leading zeros in "007", a semicolon and quotes inside cells,
// a price with a thousands dot, a negative one, a price that is a text, one with a plus sign and
// no decimals, and one with three decimals. A comma within a price is written as \, because a bare
// comma ends the field.
const QByteArray Articles = "Schraube M4,007,Edelstahl; rostfrei,Packung \"100\",,,,,1.234\\,50,1.469\\,06,\n"
                            "Dübel,A-2,Nylon,,,,,,-9\\,00,auf Anfrage,\n"
                            "Café-Haken,A-3,Messing €,,,,,,+7,0\\,125,\n";

} // namespace

// Each test gets a new window and an empty temporary folder from init(). Most load a list with
// load() or loadLong(), export it with exportAs() or by answering the dialog themselves, and check
// the result with readBack(). The menu command blocks while its dialog is open, so answers are set
// up before the command is triggered and run inside the dialog's event loop.
class ExportTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandSitsInDateiAndWaitsLikePrinting();
    void dialogProposesTheListsNameInBothFormats();
    void typedExtensionOrFilterDecidesTheFormat_data();
    void typedExtensionOrFilterDecidesTheFormat();
    void workbookHoldsNumbersWhereTheListHasAmounts();
    void csvIsWhatGermanSpreadsheetsOpen();
    void comparedSortedFilteredGridAsShown_data();
    void comparedSortedFilteredGridAsShown();
    void onlySelectedRowsWhenAsked();
    void listLongerThanAWorkbookIsRefused();
    void replacingAFileIsAskedFirst();
    void failuresSayWhyAndLeaveNothing_data();
    void failuresSayWhyAndLeaveNothing();
    void cancelLeavesNoFileAndTheOldOneAsItWas();
    void shownListsAreNeverTheTarget();
    void replacingKeepsWhatTheUserSetOnTheFile();
    void typedNameWithQuotesIsTakenAsTyped();
    void workbookKeepsTextsAndAmountsAsWritten();
    void failureMessageComesOnceTheProgressIsGone();
    void closingTheWindowDuringAnExportAsksFirst();

private:
    QString write(const QByteArray &articles, const QString &name);
    bool load(const QByteArray &articles, const QString &name = QStringLiteral("preise.txt"));
    // A long list, loaded at the window's own pace: the tests' pace of a pump a line takes
    // a minute for a hundred thousand articles.
    bool loadLong(const QByteArray &articles);
    // Runs the export command, answers its dialog with `name` (typed into the name field) and
    // the filter, ticks "Nur ausgewählte Zeilen" if asked, and waits for the export's end.
    bool exportAs(const QString &name, const QString &filter = ExportFileDialog::WorkbookFilter,
                  bool selectionOnly = false, const std::function<void(QWidget *)> &afterDialog = {});
    QStringList shownColumn(int column) const;
    // Compares the grid with the older list `path`, chosen in the command's dialog.
    bool compareWith(const QString &path);

    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Belongs to the window and is valid only as long as m_form; init() fetches it anew for each
    // test.
    ExportController *m_export = nullptr;
};

void ExportTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    // The tests' pace, which loadLong() leaves for one load and then sets again.
    m_form->setLoadPacing({std::chrono::microseconds(0), std::chrono::microseconds(0)});
    m_export = m_form->exportController();
    m_form->resize(900, 500);
    m_form->show();
    // If the window never shows, init() fails and Qt Test skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void ExportTest::cleanup()
{
    // The global pointer is cleared before the window it points to is deleted, and the window goes
    // before the folder with the files it has loaded.
    Form1 = nullptr;
    m_form.reset();
    m_dir.reset();
}

// Puts the caption line before the articles, converts both to Windows-1252 and returns the full
// path, or an empty string if the file cannot be opened. The file is closed on return, so its
// bytes are written before anyone reads it.
QString ExportTest::write(const QByteArray &articles, const QString &name)
{
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(cp1252(Captions + articles));
    return file.fileName();
}

bool ExportTest::load(const QByteArray &articles, const QString &name)
{
    return loadThroughWindow(*m_form, write(articles, name)).answered;
}

bool ExportTest::loadLong(const QByteArray &articles)
{
    m_form->setLoadPacing(LoadPacing{});
    // The result is kept until the pace is set back, so a failed load does not leave the long pace
    // behind.
    const bool loaded = load(articles);
    m_form->setLoadPacing({std::chrono::microseconds(0), std::chrono::microseconds(0)});
    return loaded;
}

// Triggers the command, which opens the dialog; the answerer fills that in from within its event
// loop. The return value true means that the export has ended, not that it succeeded: a refused or
// failed export also emits exportFinished. Callers learn the outcome from the message or the file.
// It is false if the dialog was not accepted or no end came within 60 seconds.
bool ExportTest::exportAs(const QString &name, const QString &filter, bool selectionOnly,
                          const std::function<void(QWidget *)> &afterDialog)
{
    ModalAnswerer answerer;
    bool answered = false;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<ExportFileDialog *>(modal);
        if (!dialog)
            return;
        dialog->selectNameFilter(filter);
        if (selectionOnly) {
            auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("selectionOnly"));
            // The dialog has this box only when a selection can be exported. Without it the dialog
            // is closed, as the command would otherwise never return, and answered stays false.
            if (!box) {
                dialog->reject();
                return;
            }
            box->setChecked(true);
        }
        typeIntoFileDialog(dialog, name);
        // A dialog that is still visible has not taken the name. It is rejected so that the
        // command can return.
        answered = !dialog->isVisible();
        if (!answered)
            dialog->reject();
    });
    // A message after the dialog, which a progress window may come before: a slow machine
    // takes longer than the export waits before it shows its progress.
    QTimer messages;
    messages.setInterval(5);
    // Remembers the box already handled, so that a later tick does not answer it again while it
    // closes. A QPointer becomes null when the box is deleted, so a new box that happens to get
    // the same address still counts as new.
    QPointer<QWidget> answeredMessage;
    QObject::connect(&messages, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box != answeredMessage && afterDialog) {
            answeredMessage = box;
            afterDialog(box);
        }
    });
    messages.start();
    // Set up before the trigger, because a short export may end before trigger() returns. The
    // count is looked at first for the same reason: wait() would only notice a further signal.
    QSignalSpy finished(m_export, &ExportController::exportFinished);
    m_form->ExportShown->trigger();
    if (!answered)
        return false;
    return finished.count() > 0 || finished.wait(60000);
}

// Returns once the dialog is answered, while the older list may still be read. Callers wait for
// the comparison themselves.
bool ExportTest::compareWith(const QString &path)
{
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QFileDialog *>(modal))
            typeIntoFileDialog(dialog, path);
    });
    m_form->CompareWithOlder->trigger();
    return answerer.allAnswered();
}

QStringList ExportTest::shownColumn(int column) const
{
    // Reads the view's own model, so the texts come in the shown order with hidden rows left out.
    QStringList cells;
    for (int row = 0; row < m_form->StringGrid1->model()->rowCount(); ++row)
        cells << m_form->StringGrid1->model()->index(row, column).data().toString();
    return cells;
}

void ExportTest::commandSitsInDateiAndWaitsLikePrinting()
{
    TForm1 &form = *m_form;
    QAction *command = form.ExportShown;
    QCOMPARE(command->text(), QStringLiteral("&Exportieren..."));
    QVERIFY(command->shortcut().isEmpty());
    const QList<QAction *> items = form.Datei1->actions();
    const qsizetype at = items.indexOf(command);
    // Directly after the history command. A missing export command fails here too: its index would
    // be -1, and no entry has the index -2.
    QCOMPARE(items.indexOf(form.HistoryFromOlder), at - 1);
    QVERIFY(at < items.indexOf(form.Print));

    QVERIFY(!command->isEnabled()); // nothing to export
    // Starts as true, so the check below also fails if the callback never runs during the load.
    bool enabledDuringLoad = true;
    QVERIFY(loadThroughWindow(form, write(Articles, QStringLiteral("a.txt")), [&] {
                enabledDuringLoad = command->isEnabled();
            }).answered);
    QVERIFY(!enabledDuringLoad);
    QVERIFY(command->isEnabled());
    // A list without a single article leaves nothing to export.
    QVERIFY(load(",leer,\n", QStringLiteral("leer.txt")));
    QVERIFY(!command->isEnabled());
}

void ExportTest::dialogProposesTheListsNameInBothFormats()
{
    QVERIFY(load(Articles));
    QString title, proposed, folder, afterSwitch;
    QStringList filters;
    // Starts as true so that a dialog that was never inspected cannot pass the check for the
    // missing box.
    bool selectionOffered = true;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<ExportFileDialog *>(modal);
        if (!dialog)
            return;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        // This is the object name Qt gives the name field in its own file dialog, so the tests
        // depend on that dialog being used and not the system's.
        proposed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        folder = dialog->directory().absolutePath();
        selectionOffered = dialog->findChild<QCheckBox *>(QStringLiteral("selectionOnly")) != nullptr;
        dialog->selectNameFilter(ExportFileDialog::CsvFilter);
        // selectNameFilter() alone does not emit the signal, which Qt sends when the user picks a
        // filter. The test sends it to have the extension of the proposed name changed.
        emit dialog->filterSelected(ExportFileDialog::CsvFilter);
        afterSwitch = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        dialog->reject();
    });
    m_form->ExportShown->trigger();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(title, QStringLiteral("Preisliste exportieren"));
    QCOMPARE(filters, (QStringList{"Excel-Arbeitsmappe (*.xlsx)", "CSV-Datei (*.csv)"}));
    QCOMPARE(proposed, QStringLiteral("preise.xlsx"));
    QCOMPARE(folder, QDir(m_dir->path()).absolutePath());
    QCOMPARE(afterSwitch, QStringLiteral("preise.csv"));
    QVERIFY(!selectionOffered); // one row selected at most
    QVERIFY(m_form->ExportShown->isEnabled());
    // The rejected dialog must not have left a file under either proposed name.
    QVERIFY(QDir(m_dir->path()).entryList({"preise.*"}, QDir::Files) == QStringList{"preise.txt"});
}

void ExportTest::typedExtensionOrFilterDecidesTheFormat_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::newRow("typed .xlsx beats the CSV filter") << "a.xlsx" << ExportFileDialog::CsvFilter << "a.xlsx";
    QTest::newRow("typed .csv beats the workbook filter") << "b.csv" << ExportFileDialog::WorkbookFilter << "b.csv";
    QTest::newRow("capitals count as the extension") << "c.CSV" << ExportFileDialog::WorkbookFilter << "c.CSV";
    QTest::newRow("no extension: the filter's is added") << "d" << ExportFileDialog::CsvFilter << "d.csv";
    // The foreign extension stays part of the name: e.txt becomes e.txt.xlsx, not e.xlsx.
    QTest::newRow("another extension: the filter's is added") << "e.txt" << ExportFileDialog::WorkbookFilter
                                                              << "e.txt.xlsx";
}

void ExportTest::typedExtensionOrFilterDecidesTheFormat()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QVERIFY(load(Articles));
    QVERIFY(exportAs(m_dir->filePath(typed), filter));
    QCOMPARE(m_export->lastMessage(), QString());
    const ReadBack file = readBack(m_dir->filePath(written));
    const bool workbook = written.endsWith(QLatin1String(".xlsx"));
    // The reader reports "sheets" for a workbook only, so this checks what the file contains and
    // not just how it is called.
    QCOMPARE(file.file.contains(QStringLiteral("sheets")), workbook);
    QCOMPARE(file.column(0), (QStringList{"Bezeichnung", "Schraube M4", "Dübel", "Café-Haken"}));
}

void ExportTest::workbookHoldsNumbersWhereTheListHasAmounts()
{
    QVERIFY(load(Articles, QStringLiteral("Preise [2026]: Frühjahr.txt")));
    QVERIFY(exportAs(m_dir->filePath(QStringLiteral("x.xlsx"))));
    const ReadBack book = readBack(m_dir->filePath(QStringLiteral("x.xlsx")));
    // A sheet name may not contain brackets or a colon. Each such character becomes an underscore,
    // so "]:" turns into two, and the list's extension is dropped.
    QCOMPARE(book.file.value(QStringLiteral("sheets")).toArray().at(0).toString(), QStringLiteral("Preise _2026__ Frühjahr"));
    // Freezing at A2 keeps row 1, the captions, in view while the articles scroll.
    QCOMPARE(book.file.value(QStringLiteral("frozen")).toString(), QStringLiteral("A2"));
    // Six columns, and four rows: the captions and three articles.
    QCOMPARE(book.file.value(QStringLiteral("filter")).toString(), QStringLiteral("A1:F4"));
    QCOMPARE(book.rows().size(), 4);

    // Captions bold, as the list writes them ("Artikelnummer" shortened as on screen).
    QCOMPARE(book.column(1).at(0), QStringLiteral("Artikelnr."));
    for (int column = 0; column < 6; ++column)
        QVERIFY(book.cell(0, column).value(QStringLiteral("bold")).toBool());

    // One cell to check, with the row counted from the captions as 0. The value is compared as a
    // double if number is set and as a text otherwise.
    struct Expected
    {
        int row, column;
        QVariant value;
        bool number;
    };
    // The list's German notation has to arrive as a value: 1.234,50 as 1234.5 and +7 as 7. What is
    // no amount, such as "auf Anfrage" in a price column, has to remain text.
    const Expected cells[] = {
        {1, 1, QStringLiteral("007"), false}, // an article number keeps its zeros
        {1, 2, QStringLiteral("Edelstahl; rostfrei"), false},
        {1, 3, QStringLiteral("Packung \"100\""), false},
        {1, 4, 1234.5, true},
        {1, 5, 1469.06, true},
        {2, 0, QStringLiteral("Dübel"), false},
        {2, 4, -9.0, true},
        {2, 5, QStringLiteral("auf Anfrage"), false},
        {3, 2, QStringLiteral("Messing €"), false},
        {3, 4, 7.0, true},
        {3, 5, 0.125, true},
    };
    for (const Expected &expected : cells) {
        const QJsonObject cell = book.cell(expected.row, expected.column);
        // The kind is checked before the value, because a price stored as text would look right
        // but could not be summed.
        QCOMPARE(cell.value(QStringLiteral("number")).toBool(), expected.number);
        if (expected.number) {
            QCOMPARE(cell.value(QStringLiteral("value")).toDouble(), expected.value.toDouble());
            QVERIFY2(cell.value(QStringLiteral("format")).toString().contains(QStringLiteral("€")),
                     qPrintable(cell.value(QStringLiteral("format")).toString()));
        } else {
            QCOMPARE(cell.value(QStringLiteral("value")).toString(), expected.value.toString());
        }
    }
    // As many places as the list writes, two at least.
    QVERIFY(book.cell(3, 5).value(QStringLiteral("format")).toString().startsWith(QStringLiteral("#,##0.000 ")));
    // The space at the end of the prefix matters: without it the format with three places would
    // match as well. The list writes +7 without any places, so the minimum of two applies.
    QVERIFY(book.cell(3, 4).value(QStringLiteral("format")).toString().startsWith(QStringLiteral("#,##0.00 ")));
    // Wide enough for the longest text, within reason.
    const QJsonObject widths = book.file.value(QStringLiteral("widths")).toObject();
    // Column C holds the descriptions, and its longest text, "Edelstahl; rostfrei", has 19
    // characters.
    QVERIFY(widths.value(QStringLiteral("C")).toDouble() >= 19);
    QVERIFY(widths.value(QStringLiteral("C")).toDouble() <= 60);
}

void ExportTest::csvIsWhatGermanSpreadsheetsOpen()
{
    QVERIFY(load(Articles));
    QVERIFY(exportAs(m_dir->filePath(QStringLiteral("x.csv")), ExportFileDialog::CsvFilter));
    const ReadBack csv = readBack(m_dir->filePath(QStringLiteral("x.csv")));
    // The byte order mark tells a spreadsheet that the file is UTF-8; without it umlauts and the
    // euro sign may be misread.
    QVERIFY(csv.file.value(QStringLiteral("bom")).toBool());
    QVERIFY(csv.file.value(QStringLiteral("crlf")).toBool());
    const QJsonArray rows = csv.rows();
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).toArray().toVariantList(),
             (QVariantList{"Bezeichnung", "Artikelnr.", "Beschreibung", "Hinweis", "Einkaufspreis", "Verkaufspreis"}));
    // The CSV carries amounts as the list writes them, without a currency sign, so the thousands
    // dot here and the plus of "+7" below remain. The semicolon and the quotes must come back as
    // part of their cells.
    QCOMPARE(rows.at(1).toArray().toVariantList(),
             (QVariantList{"Schraube M4", "007", "Edelstahl; rostfrei", "Packung \"100\"", "1.234,50", "1.469,06"}));
    QCOMPARE(rows.at(2).toArray().toVariantList(), (QVariantList{"Dübel", "A-2", "Nylon", "", "-9,00", "auf Anfrage"}));
    QCOMPARE(rows.at(3).toArray().toVariantList(), (QVariantList{"Café-Haken", "A-3", "Messing €", "", "+7", "0,125"}));
}

void ExportTest::comparedSortedFilteredGridAsShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("workbook") << "v.xlsx";
    QTest::newRow("CSV") << "v.csv";
}

// Exports a grid that is compared, filtered and sorted at once, and expects the file to hold
// exactly the rows and the order on screen, with the two added columns "Vorher" and "Änderung" as
// columns 6 and 7.
void ExportTest::comparedSortedFilteredGridAsShown()
{
    QFETCH(QString, name);
    // Against the older list below, Schraube rises from 100,00 to 105,30, which is +5,3 %, and
    // Mutter falls to 90,90, which is -9,1 %. Kette changes only its description, Neuheit is new,
    // and Bolzen changes only its sales price, from 2,00 to 2,06, which is +3,0 %. Seil is the
    // same in both lists, and Alter Artikel exists only in the older one.
    QVERIFY(load("Schraube,1,Stahl,,,,,,105\\,30,,\n"
                 "Mutter,2,Stahl,,,,,,90\\,90,,\n"
                 "Kette,9,Edelstahl,,,,,,1\\,00,,\n"
                 "Seil,10,Hanf,,,,,,1\\,00,,\n"
                 "Neuheit,11,Stahl,,,,,,1\\,00,,\n"
                 "Bolzen,7,Stahl,,,,,,1\\,00,2\\,06,\n"));
    // The older list, compared through the command.
    const QString older = write("Alter Artikel,12,Messing,,,,,,3\\,00,,\n"
                                "Schraube,1,Stahl,,,,,,100\\,00,,\n"
                                "Mutter,2,Stahl,,,,,,100\\,00,,\n"
                                "Kette,9,Stahl,,,,,,1\\,00,,\n"
                                "Seil,10,Hanf,,,,,,1\\,00,,\n"
                                "Bolzen,7,Stahl,,,,,,1\\,00,2\\,00,\n",
                                QStringLiteral("alt.txt"));
    QVERIFY(compareWith(older));
    ComparisonController *comparison = m_form->comparisonController();
    // The older list is read in the background, so the end of the reading is awaited before asking
    // whether a comparison is shown.
    QVERIFY(QTest::qWaitFor([&] { return !comparison->reading(); }, 10000) && comparison->comparing());
    QVERIFY(QTest::qWaitFor([&] { return m_form->ExportShown->isEnabled(); }, 5000));
    // Only the changes, the largest rise first.
    m_form->ComparisonBar1->findChild<QCheckBox *>(QStringLiteral("OnlyChangesBox"))->click();
    QHeaderView *captions = m_form->StringGrid1->horizontalHeader();
    for (int click = 0; click < 2; ++click) {
        // Scrolled into view before each click, because the caption's position is taken from the
        // visible part of the header. The click goes to the caption's middle, away from the edges
        // that resize a column.
        m_form->StringGrid1->scrollTo(m_form->StringGrid1->model()->index(0, 7));
        QTest::mouseClick(captions->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(captions->sectionViewportPosition(7) + captions->sectionSize(7) / 2, captions->height() / 2));
    }
    // Filtering and sorting may still be at work after the clicks; reading the grid earlier could
    // give the old order.
    QVERIFY(QTest::qWaitFor([&] { return !m_form->working(); }, 10000));
    const QStringList shown = shownColumn(0);
    // Seil has gone as unchanged. The two percentages come first, from +5,3 to -9,1, and the
    // entries without a percentage of the purchase price follow.
    QCOMPARE(shown, (QStringList{"Schraube", "Mutter", "Alter Artikel", "Neuheit", "Kette", "Bolzen"}));

    QVERIFY(exportAs(m_dir->filePath(name)));
    const ReadBack file = readBack(m_dir->filePath(name));
    QCOMPARE(file.column(0), QStringList{"Bezeichnung"} + shown);
    if (name.endsWith(QLatin1String(".csv"))) {
        // Only rows with a changed price have a previous one. For Bolzen it is the old sales
        // price.
        QCOMPARE(file.column(6), (QStringList{"Vorher", "100,00", "100,00", "", "", "", "2,00"}));
        QCOMPARE(file.column(7), (QStringList{"Änderung", "+5,3 %", "-9,1 %", "entfallen", "neu", "Text", "VK +3,0 %"}));
        return;
    }
    QCOMPARE(file.column(7).at(0), QStringLiteral("Änderung"));
    // Skips the caption and the two rows with percentages, which are numbers in the workbook and
    // are checked on their own below.
    QCOMPARE(file.column(7).mid(3), (QStringList{"entfallen", "neu", "Text", "VK +3,0 %"}));
    QCOMPARE(file.cell(6, 6).value(QStringLiteral("value")).toDouble(), 2.0);
    // A percent is a number in a format with its sign; a rise red, a fall green.
    const QJsonObject rise = file.cell(1, 7);
    const QJsonObject fall = file.cell(2, 7);
    QVERIFY(rise.value(QStringLiteral("number")).toBool() && fall.value(QStringLiteral("number")).toBool());
    // Stored as a fraction: 5.30 on 100.00 is 0.053, which the percent format shows as +5.3 %.
    QCOMPARE(rise.value(QStringLiteral("value")).toDouble(), 0.053);
    QCOMPARE(fall.value(QStringLiteral("value")).toDouble(), -0.091);
    QCOMPARE(rise.value(QStringLiteral("format")).toString(), QStringLiteral("+0.0 %;-0.0 %;0.0 %"));
    // Only the last six digits, the red, green and blue parts, are compared; whatever precedes
    // them does not matter.
    QVERIFY(rise.value(QStringLiteral("colour")).toString().endsWith(QStringLiteral("FF0000")));
    QVERIFY(fall.value(QStringLiteral("colour")).toString().endsWith(QStringLiteral("008000")));
    QCOMPARE(file.cell(1, 6).value(QStringLiteral("value")).toDouble(), 100.0); // "Vorher" as a price
    // The gone article grey in every column, the others in the default colour.
    for (int column : {0, 2, 4, 7})
        QVERIFY(file.cell(3, column).value(QStringLiteral("colour")).toString().endsWith(QStringLiteral("808080")));
    // The default colour has to come as an explicit null. A missing cell would give an undefined
    // value, for which isNull() is false, so it cannot pass.
    QVERIFY(file.cell(4, 0).value(QStringLiteral("colour")).isNull());
    // Eight columns now, and seven rows: the captions and six changes.
    QCOMPARE(file.file.value(QStringLiteral("filter")).toString(), QStringLiteral("A1:H7"));
}

void ExportTest::onlySelectedRowsWhenAsked()
{
    QVERIFY(load(Articles));
    QAbstractItemModel *model = m_form->StringGrid1->model();
    // Two whole rows, Dübel and Café-Haken, because the dialog does not offer the choice for a
    // single row.
    m_form->StringGrid1->selectionModel()->select(QItemSelection(model->index(1, 0), model->index(2, 5)),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(exportAs(m_dir->filePath(QStringLiteral("s.csv")), ExportFileDialog::CsvFilter, true));
    QCOMPARE(readBack(m_dir->filePath(QStringLiteral("s.csv"))).column(0),
             (QStringList{"Bezeichnung", "Dübel", "Café-Haken"}));
    // Not ticked: every row shown.
    QVERIFY(exportAs(m_dir->filePath(QStringLiteral("t.csv")), ExportFileDialog::CsvFilter, false));
    // The selection is still there, so this shows that the box decides and not the selection: the
    // captions and all three articles.
    QCOMPARE(readBack(m_dir->filePath(QStringLiteral("t.csv"))).column(0).size(), 4);
}

void ExportTest::listLongerThanAWorkbookIsRefused()
{
    QVERIFY(load(Articles));
    // The limit includes the captions, which is why the message below speaks of two rows at most.
    m_export->setWorkbookRowLimit(3); // the captions and two rows
    QString message;
    Qt::TextFormat format = Qt::AutoText;
    QVERIFY(exportAs(m_dir->filePath(QStringLiteral("lang.xlsx")), ExportFileDialog::WorkbookFilter, false,
                     [&](QWidget *modal) {
                         if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                             message = box->text();
                             format = box->textFormat();
                             box->button(QMessageBox::Ok)->click();
                         }
                     }));
    QCOMPARE(message, QStringLiteral("Es werden 3 Zeilen gezeigt, eine Excel-Arbeitsmappe fasst aber höchstens 2. "
                                     "Die Liste kann als CSV-Datei exportiert werden, oder ein Filter zeigt weniger "
                                     "Zeilen."));
    // Plain text keeps Qt from reading a message as markup.
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("lang.xlsx"))));
    // As CSV it goes; and a workbook that fits exactly is written.
    QVERIFY(exportAs(m_dir->filePath(QStringLiteral("lang.csv")), ExportFileDialog::CsvFilter));
    QCOMPARE(readBack(m_dir->filePath(QStringLiteral("lang.csv"))).rows().size(), 4);
    // The exact boundary: the captions and three articles make four rows.
    m_export->setWorkbookRowLimit(4);
    QVERIFY(exportAs(m_dir->filePath(QStringLiteral("genau.xlsx"))));
    QCOMPARE(readBack(m_dir->filePath(QStringLiteral("genau.xlsx"))).rows().size(), 4);
}

void ExportTest::replacingAFileIsAskedFirst()
{
    QVERIFY(load(Articles));
    // A name that looks like markup, to show that the question displays it literally.
    const QString name = QStringLiteral("<b>alt.csv");
    const QString path = m_dir->filePath(name);
    {
        // The inner block closes the file, so its text is on disk before the export meets it.
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("bleibt");
    }
    QString question;
    Qt::TextFormat format = Qt::AutoText;
    // No: the dialog stays open with the file as it was.
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<ExportFileDialog *>(modal);
        if (!dialog)
            return;
        dialog->selectNameFilter(ExportFileDialog::CsvFilter);
        // Queued before the name is typed, because the question opens while typeIntoFileDialog()
        // is still running and holds it up until it is answered.
        QTimer::singleShot(0, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                question = box->text();
                format = box->textFormat();
                box->button(QMessageBox::No)->click();
            }
        });
        typeIntoFileDialog(dialog, path);
        const bool stillOpen = dialog->isVisible();
        // The second try starts after this handler has returned. Its local variables are gone by
        // then, so dialog and stillOpen are captured by value.
        QTimer::singleShot(0, [&, dialog, stillOpen] {
            if (stillOpen) {
                QTimer::singleShot(0, [&] {
                    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                        box->button(QMessageBox::Yes)->click();
                });
                typeIntoFileDialog(dialog, path);
            }
        });
    });
    QSignalSpy finished(m_export, &ExportController::exportFinished);
    m_form->ExportShown->trigger();
    // Only the second answer leads to an export, so one end of an export is expected here.
    QVERIFY(finished.count() > 0 || finished.wait(10000));
    QCOMPARE(question, QStringLiteral("<b>alt.csv existiert bereits.\nSoll sie ersetzt werden?"));
    QCOMPARE(format, Qt::PlainText);
    // Yes, the second time: replaced.
    QCOMPARE(readBack(path).rows().size(), 4);
}

// The %1 in a reason stands for the folder's absolute path. "ordner" is typed without an
// extension, so the workbook filter's is added and the name meets the folder ordner.xlsx that the
// test creates.
void ExportTest::failuresSayWhyAndLeaveNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder that does not exist") << "fehlt/x.csv" << "Den Ordner %1/fehlt gibt es nicht.";
    QTest::newRow("a name that is a folder") << "ordner" << "%1/ordner.xlsx ist ein Ordner.";
    QTest::newRow("a file used as a folder") << "datei/x.csv" << "%1/datei ist eine Datei, kein Ordner.";
    QTest::newRow("the disk full") << "voll.xlsx" << "Die Datei %1/voll.xlsx wird zu groß.";
}

void ExportTest::failuresSayWhyAndLeaveNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QByteArray many;
    // Enough articles for the workbook to pass the limit of 16 KiB set below.
    for (int i = 0; i < 3000; ++i)
        many += "Artikel " + QByteArray::number(i) + ",N" + QByteArray::number(i) + ",Beschreibung,,,,,,1\\,00,2\\,00,\n";
    QVERIFY(load(many));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("ordner.xlsx")));
    {
        QFile file(m_dir->filePath(QStringLiteral("datei")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Hidden entries are listed too, so that a temporary file left behind by a failed export would
    // show.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // A disk that is full is a file that may grow no further: the system refuses the write as
    // it would on a full disk, and nothing needs mounting.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    const bool full = name.startsWith(QLatin1String("voll"));
    if (full) {
        // By default this signal ends the process when a file passes the limit. Ignored, it lets
        // the write fail with an error that the export can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without special rights.
        small.rlim_cur = 16 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    QString message;
    const bool done = exportAs(m_dir->filePath(name), ExportFileDialog::WorkbookFilter, false, [&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            message = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    // The limit applies to the whole process. It is set back before the first QVERIFY after the
    // export, since a failing one returns at once and would leave the limit to the following
    // tests.
    if (full)
        setrlimit(RLIMIT_FSIZE, &previous);
    QVERIFY(done);
    QCOMPARE(message, QStringLiteral("Der Export ist fehlgeschlagen: ") + reason.arg(QDir(m_dir->path()).absolutePath()));
    // The controller keeps the same text that the box has shown.
    QCOMPARE(m_export->lastMessage(), message);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QVERIFY(m_form->ExportShown->isEnabled());
}

void ExportTest::cancelLeavesNoFileAndTheOldOneAsItWas()
{
    QByteArray many;
    // So many articles that the export lasts long enough for its progress to appear and be
    // cancelled.
    for (int i = 0; i < 100000; ++i)
        many += "Artikel " + QByteArray::number(i) + ",N" + QByteArray::number(i)
              + ",Eine Beschreibung von etwas Länge,Hinweis,,,,,1\\,00,2\\,00,\n";
    QVERIFY(loadLong(many));
    const QString path = m_dir->filePath(QStringLiteral("gross.xlsx"));
    {
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("bleibt");
    }
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The question to replace it, then the progress: cancelled there.
    ModalAnswerer answerer;
    bool progressShown = false;
    answerer.then([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<ExportFileDialog *>(modal)) {
            // Queued before the typing, as the question for the existing file blocks
            // typeIntoFileDialog().
            QTimer::singleShot(0, [] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                    box->button(QMessageBox::Yes)->click();
            });
            typeIntoFileDialog(dialog, path);
        }
    });
    // The progress is a window of its own, not modal: a request to close the main window must
    // still reach it.
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QProgressDialog *progress = shownProgress(); progress && !progressShown) {
            // Set before the wait, because qWait() runs the event loop and this timer fires again
            // within it; otherwise the button would be looked up and clicked a second time.
            progressShown = true;
            QTest::qWait(50);
            progress->findChild<QPushButton *>()->click();
        }
    });
    watch.start();
    QSignalSpy finished(m_export, &ExportController::exportFinished);
    m_form->ExportShown->trigger();
    // A cancelled export also reports its end.
    QVERIFY(finished.count() > 0 || finished.wait(30000));
    QVERIFY(progressShown);
    QVERIFY(QTest::qWaitFor([&] { return !m_export->working(); }, 30000));
    // Whatever was written is thrown away, also once the workbook is put together.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                              before, 30000);
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::ReadOnly));
    // The file to be replaced has kept its old content, so the export did not write into it
    // directly.
    QCOMPARE(existing.readAll(), QByteArray("bleibt"));
    QVERIFY(m_form->ExportShown->isEnabled());
}

void ExportTest::shownListsAreNeverTheTarget()
{
    // A list named .csv: the CSV export's proposal would be the list itself.
    QVERIFY(load(Articles, QStringLiteral("preise.csv")));
    const QString older = write("Schraube M4,007,Stahl,,,,,,1\\,00,,\n", QStringLiteral("alt.csv"));
    QVERIFY(compareWith(older));
    QVERIFY(QTest::qWaitFor([&] { return m_form->ExportShown->isEnabled(); }, 10000));
    QVERIFY(m_form->comparisonController()->comparing());

    QString proposed;
    QString backToWorkbook;
    QStringList refusals;
    Qt::TextFormat format = Qt::AutoText;
    // Starts as true and is combined with each try, so a single name that closes the dialog makes
    // the check fail.
    bool stayedOpen = true;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<ExportFileDialog *>(modal);
        if (!dialog)
            return;
        dialog->selectNameFilter(ExportFileDialog::CsvFilter);
        emit dialog->filterSelected(ExportFileDialog::CsvFilter);
        proposed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        // Back to the workbook, the list's own name is free again.
        dialog->selectNameFilter(ExportFileDialog::WorkbookFilter);
        emit dialog->filterSelected(ExportFileDialog::WorkbookFilter);
        backToWorkbook = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        // Typed anyway, the list and the older list are turned down, and the dialog stays.
        for (const QString &name : {QStringLiteral("preise.csv"), QStringLiteral("alt.csv")}) {
            // One shot for each name, queued before the typing that opens the refusal. The box is
            // modal, so typeIntoFileDialog() goes on only after Ok.
            QTimer::singleShot(0, [&] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    refusals << box->text();
                    format = box->textFormat();
                    box->button(QMessageBox::Ok)->click();
                }
            });
            typeIntoFileDialog(dialog, m_dir->filePath(name));
            stayedOpen = stayedOpen && dialog->isVisible();
        }
        dialog->reject();
    });
    m_form->ExportShown->trigger();
    QVERIFY(answerer.allAnswered());
    // The plain change of extension would give preise.csv, the list itself, so "-export" is added.
    // For a workbook there is no such clash, and the name goes back to preise.xlsx.
    QCOMPARE(proposed, QStringLiteral("preise-export.csv"));
    QCOMPARE(backToWorkbook, QStringLiteral("preise.xlsx"));
    QVERIFY(stayedOpen);
    QCOMPARE(refusals, (QStringList{"preise.csv ist eine der gezeigten Preislisten und wird nicht überschrieben.\n"
                                    "Bitte einen anderen Namen wählen.",
                                    "alt.csv ist eine der gezeigten Preislisten und wird nicht überschrieben.\n"
                                    "Bitte einen anderen Namen wählen."}));
    QCOMPARE(format, Qt::PlainText);
    QFile list(m_dir->filePath(QStringLiteral("preise.csv")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // The list is compared byte for byte with what write() put there.
    QCOMPARE(list.readAll(), cp1252(Captions + Articles));
}

void ExportTest::replacingKeepsWhatTheUserSetOnTheFile()
{
    QVERIFY(load(Articles));
    const QString folder = QDir(m_dir->path()).absolutePath();
    QStringList messages;
    // Serves both kinds of boxes: the question whether to replace a file has a Yes button, a
    // failure message only Ok. The texts are collected so that a test can also see that no
    // question came.
    const auto answer = [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        messages << box->text();
        box->button(box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok)->click();
    };

    // A private file stays private.
    const QString privat = write("alt", QStringLiteral("privat.csv"));
    QVERIFY(QFile::setPermissions(privat, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(exportAs(privat, ExportFileDialog::CsvFilter, false, answer));
    struct stat status{};
    QCOMPARE(::stat(QFile::encodeName(privat).constData(), &status), 0);
    // The mask removes the file type and keeps the permission bits. A file created anew with the
    // usual rights would be readable by others, so 0600 shows that the old rights were carried
    // over.
    QCOMPARE(status.st_mode & 07777, 0600u);
    QCOMPARE(readBack(privat).rows().size(), 4);

    // A link stays a link, and the file it names is replaced.
    const QString named = write("alt", QStringLiteral("export-2024.csv"));
    // The target is relative and therefore counts from the link's own folder.
    QVERIFY(QFile::link(QStringLiteral("export-2024.csv"), m_dir->filePath(QStringLiteral("aktuell.csv"))));
    QVERIFY(exportAs(m_dir->filePath(QStringLiteral("aktuell.csv")), ExportFileDialog::CsvFilter, false, answer));
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("aktuell.csv"))).isSymLink());
    // Read under its own name and not through the link, to show that the target got the new
    // content.
    QCOMPARE(readBack(named).rows().size(), 4);

    // A FIFO is turned down at once, without the question.
    QVERIFY(::mkfifo(QFile::encodeName(m_dir->filePath(QStringLiteral("rohr.csv"))).constData(), 0644) == 0);
    messages.clear();
    QVERIFY(exportAs(m_dir->filePath(QStringLiteral("rohr.csv")), ExportFileDialog::CsvFilter, false, answer));
    // The list holds the failure alone, which proves that no question to replace the file came
    // before it.
    QCOMPARE(messages, QStringList{QStringLiteral("Der Export ist fehlgeschlagen: %1/rohr.csv ist keine gewöhnliche Datei.").arg(folder)});

    // A link into a folder that is not there names that folder.
    QVERIFY(QFile::link(QStringLiteral("fehlt/x.csv"), m_dir->filePath(QStringLiteral("kaputt.csv"))));
    messages.clear();
    QVERIFY(exportAs(m_dir->filePath(QStringLiteral("kaputt.csv")), ExportFileDialog::CsvFilter, false, answer));
    QCOMPARE(messages, QStringList{QStringLiteral("Der Export ist fehlgeschlagen: Den Ordner %1/fehlt gibt es nicht.").arg(folder)});

    // A folder that is there and takes no new file says so.
    messages.clear();
    // /proc/self takes no new files even from root, so the result does not depend on which user
    // runs the tests. An ordinary folder without write permission would not stop root.
    QVERIFY(exportAs(QStringLiteral("/proc/self/x.csv"), ExportFileDialog::CsvFilter, false, answer));
    QCOMPARE(messages, QStringList{QStringLiteral("Der Export ist fehlgeschlagen: Keine Berechtigung, in den Ordner /proc/self zu schreiben.")});
    // QDir::System adds the FIFO and the broken link to the listing. Nothing else may be there, so
    // no temporary file has been left.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             (QStringList{"aktuell.csv", "export-2024.csv", "kaputt.csv", "preise.txt", "privat.csv", "rohr.csv"}));
}

void ExportTest::typedNameWithQuotesIsTakenAsTyped()
{
    QVERIFY(load(Articles));
    QString typed;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<ExportFileDialog *>(modal);
        if (!dialog)
            return;
        // The name is typed without a path, so the dialog has to stand in the test's folder.
        dialog->setDirectory(m_dir->path());
        // Qt's file dialog reads quotes in the name field as marks around several names. Here they
        // belong to one name, and the listing below shows that one file was written under it.
        typeIntoFileDialog(dialog, QStringLiteral("a b \"c\" d.csv"));
        if (dialog->isVisible())
            dialog->reject();
    });
    QSignalSpy finished(m_export, &ExportController::exportFinished);
    m_form->ExportShown->trigger();
    QVERIFY(finished.count() > 0 || finished.wait(10000));
    QCOMPARE(readBack(m_dir->filePath(QStringLiteral("a b \"c\" d.csv"))).rows().size(), 4);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), (QStringList{"a b \"c\" d.csv", "preise.txt"}));
}

void ExportTest::workbookKeepsTextsAndAmountsAsWritten()
{
    QVERIFY(load("_x0041_,_x005F_x0041_,,,,,,,0.99,0\\,0000000000000001,\n"
                 "Teil,1,,,,,,,12.5,1.2.3,\n"));
    QVERIFY(exportAs(m_dir->filePath(QStringLiteral("t.xlsx"))));
    const ReadBack book = readBack(m_dir->filePath(QStringLiteral("t.xlsx")));
    // Texts that look like a workbook's escaped characters read back as written.
    QCOMPARE(book.cell(1, 0).value(QStringLiteral("value")).toString(), QStringLiteral("_x0041_"));
    // This text already looks escaped. Decoded once too often, it would come back as _x0041_.
    QCOMPARE(book.cell(1, 1).value(QStringLiteral("value")).toString(), QStringLiteral("_x005F_x0041_"));
    // A dot that groups no thousands is no amount: the price stays text, as the list writes it.
    for (const auto &[row, column, text] : {std::tuple{1, 4, "0.99"}, std::tuple{2, 4, "12.5"}, std::tuple{2, 5, "1.2.3"}}) {
        QVERIFY(!book.cell(row, column).value(QStringLiteral("number")).toBool());
        QCOMPARE(book.cell(row, column).value(QStringLiteral("value")).toString(), QString::fromLatin1(text));
    }
    // A tiny amount shows all its places, not 0.
    const QJsonObject tiny = book.cell(1, 5);
    QVERIFY(tiny.value(QStringLiteral("number")).toBool());
    // Sixteen decimal places, so 1e-16. The comparison of doubles is relative to their size, so a
    // value rounded to 0 would fail.
    QCOMPARE(tiny.value(QStringLiteral("value")).toDouble(), 1e-16);
    QVERIFY2(tiny.value(QStringLiteral("format")).toString().startsWith(QStringLiteral("#,##0.0000000000000000 ")),
             qPrintable(tiny.value(QStringLiteral("format")).toString()));
}

void ExportTest::failureMessageComesOnceTheProgressIsGone()
{
    QVERIFY(loadLong(manyArticles(100000)));
    // The disk fills up once the progress shows.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // A row takes some 70 bytes, so the CSV file would need about 7 MB and runs into this limit of
    // 3 MiB midway.
    small.rlim_cur = 3 * 1024 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    QString message;
    // Starts as true, so the test also fails if no message appears.
    bool progressBehind = true;
    const bool done = exportAs(m_dir->filePath(QStringLiteral("voll.csv")), ExportFileDialog::CsvFilter, false,
                               [&](QWidget *modal) {
                                   if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                                       message = box->text();
                                       // Looked up while the message is open: by then the progress
                                       // must already be hidden.
                                       progressBehind = shownProgress() != nullptr;
                                       box->button(QMessageBox::Ok)->click();
                                   }
                               });
    // Set back before the checks, which may leave the test early.
    setrlimit(RLIMIT_FSIZE, &previous);
    QVERIFY(done);
    QCOMPARE(message, QStringLiteral("Der Export ist fehlgeschlagen: Die Datei %1/voll.csv wird zu groß.")
                          .arg(QDir(m_dir->path()).absolutePath()));
    QVERIFY(!progressBehind);
}

void ExportTest::closingTheWindowDuringAnExportAsksFirst()
{
    // The export has to outlast both requests to close the window, the refused one and the
    // accepted one, so the list is longer than in the other tests.
    QVERIFY(loadLong(manyArticles(400000)));
    const QString path = m_dir->filePath(QStringLiteral("gross.xlsx"));
    QStringList questions;
    // The first request is answered with No. requestClose() then changes this to Yes for the
    // second.
    int closeAnswer = QMessageBox::No;
    bool closed = false;
    bool requesting = false;
    // A request to close the window, as the window manager sends it: Qt drops it for a window
    // that a modal dialog blocks.
    const auto requestClose = [&] {
        // Delivered synchronously, so the call returns only after the question has been answered,
        // and its result says whether the window accepted the close. Meanwhile the watch timer
        // clicks the button from the question's event loop.
        closed = QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
            m_form->windowHandle());
        requesting = false;
        if (!closed && closeAnswer == QMessageBox::No) {
            QVERIFY(m_export->working()); // "Nein": the export goes on
            QVERIFY(m_form->isVisible());
            closeAnswer = QMessageBox::Yes;
            // Emptying the list lets the watch timer send the second request, and it leaves only
            // that round's question for the check at the end.
            questions.clear();
        }
    };
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            questions << box->text();
            box->button(QMessageBox::StandardButton(closeAnswer))->click();
            return;
        }
        // One request at a time, and only while the progress shows: requesting blocks another
        // between queuing and answering, and a question already noted blocks it until the list is
        // emptied.
        if (shownProgress() && questions.isEmpty() && !closed && !requesting) {
            requesting = true;
            QTimer::singleShot(0, requestClose); // not from this timer, which the question waits for
        }
    });
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<ExportFileDialog *>(modal)) {
            watch.start();
            typeIntoFileDialog(dialog, path);
        }
    });
    QSignalSpy finished(m_export, &ExportController::exportFinished);
    m_form->ExportShown->trigger();
    QVERIFY(finished.count() > 0 || finished.wait(30000));
    // The end of the export may be reported before the second request has returned, so the closing
    // is awaited separately.
    QVERIFY(QTest::qWaitFor([&] { return closed; }, 10000));
    QCOMPARE(questions, QStringList{QStringLiteral("Der Export ist noch nicht fertig.\nSoll er abgebrochen werden?")});
    QVERIFY(!m_export->working());
    // The export was broken off, so no workbook may stand under the chosen name.
    QVERIFY(!QFile::exists(path));
    QVERIFY(m_form->isEnabled());
}

int main(int argc, char *argv[])
{
    // Declared before the test object, so any window that still exists is destroyed with the test
    // while the application is alive.
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    ExportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ExportTest.moc"
