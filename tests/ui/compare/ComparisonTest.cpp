// The comparison with an older list, through the main window's own widgets: the command and
// its dialog, the compared grid's columns, colours and tooltips, the bar, and find, filter,
// sort and copy on the compared rows.

#include "app/Application.h"
#include "compare/ComparisonBar.h"
#include "compare/ComparisonController.h"
#include "find/FindBar.h"
#include "ListBytes.h"
#include "ModalAnswerer.h"
#include "grid/PriceGridModel.h"
#include "common/PriceListFileDialog.h"
#include "sort/RowOrderController.h"
#include "app/Unit1.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The caption line that write() puts before each list. Its first four fields and the two headed
// Preis and Brutto are the six columns the grid shows, so an article's price is its ninth field
// and its gross price the tenth. The comma separates fields, so a decimal comma inside an amount
// must be escaped: 105\,30 is read as 105,30.
const QByteArray Captions = "Bezeichnung,Nummer,Beschreibung,Hinweis,,,,,Preis,Brutto,\n";

// The newer and older list of one test: every rule of the "Änderung" column once.
const QByteArray NewerArticles = "Schraube,1,Stahl,,,,,,105\\,30,,\n"  // +5,3 %
                                 "Mutter,2,Stahl,,,,,,90\\,90,,\n"     // -9,1 %
                                 "Dübel,3,Nylon,,,,,,5\\,00,,\n"       // old 0: Preis
                                 "Haken,4,Stahl,,,,,,auf Anfrage,,\n"  // no amount: Preis
                                 "Nagel,5,Stahl,,,,,,100\\,04,,\n"     // rounds to 0,0: Preis
                                 "Stift,6,Stahl,,,,,,100\\,05,,\n"     // +0,05 rounds up: +0,1 %
                                 "Bolzen,7,Stahl,,,,,,1\\,00,2\\,06,\n" // VK +3,0 %
                                 "Klammer,8,Stahl,,,,,,1\\,00,1\\,00,\n" // VK, no old amount
                                 "Kette,9,Edelstahl,,,,,,1\\,00,,\n"   // Text
                                 "Seil,10,Hanf,,,,,,1\\,00,,\n"        // unchanged
                                 "Neuheit,11,Stahl,,,,,,1\\,00,,\n";   // neu
// The gone article stands first here although the grid must show it last, so a test that finds it
// at the bottom knows it was put behind the newer rows and not left in file order. The other ten
// pair with the newer rows by number, and number 11 is absent so that Neuheit counts as new.
const QByteArray OlderArticles = "Alter Artikel,12,Messing,,,,,,3\\,00,,\n" // entfallen
                                 "Schraube,1,Stahl,,,,,,100\\,00,,\n"
                                 "Mutter,2,Stahl,,,,,,100\\,00,,\n"
                                 "Dübel,3,Nylon,,,,,,0\\,00,,\n"
                                 "Haken,4,Stahl,,,,,,5\\,00,,\n"
                                 "Nagel,5,Stahl,,,,,,100\\,00,,\n"
                                 "Stift,6,Stahl,,,,,,100\\,00,,\n"
                                 "Bolzen,7,Stahl,,,,,,1\\,00,2\\,00,\n"
                                 "Klammer,8,Stahl,,,,,,1\\,00,,\n"
                                 "Kette,9,Stahl,,,,,,1\\,00,,\n"
                                 "Seil,10,Hanf,,,,,,1\\,00,,\n";

} // namespace

// Each test drives a real main window: load() reads the newer list through it, compare() picks the
// older one in the command's dialog and waits for the result, and cell() and column() then read
// what the grid shows. Both helpers write real files into a temporary directory. A test has to
// call load() before compare(), because the command stays disabled until a list has been read.
// Window and directory are built anew for every test and every data row, so no state passes from
// one to the next.
class ComparisonTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after each test function and, for a function with a
    // _data() partner, around each of its rows.
    void init();
    void cleanup();

    void commandSitsInDateiAndWaitsForACompleteList();
    void dialogHasItsTitleAndTheLoadsFilter();
    void everyRuleOfTheChangeColumn_data();
    void everyRuleOfTheChangeColumn();
    void pairing_data();
    void pairing();
    void labelCountsAndNamesTheOlderList();
    void barTextsAreWholeInTheDesignedWindow();
    void coloursMarkRisesFallsAndGoneArticles();
    void tooltipShowsTheOlderRow();
    void findFilterAndOnlyChangesCompose();
    void sortByTheAddedColumns_data();
    void sortByTheAddedColumns();
    void copyCarriesAllEightColumns();
    void stepsGoFromChangeToChange();
    void leaving_data();
    void leaving();
    void newLoadEndsTheComparison();
    void comparingAgainReplacesTheComparison();
    void refusedOlderListLeavesEverythingAsItWas_data();
    void refusedOlderListLeavesEverythingAsItWas();
    void cancellingWhileReadingLeavesTheGrid_data();
    void cancellingWhileReadingLeavesTheGrid();
    void modelStaysConsistentThroughAComparison();
    void goneArticlesAreTheOlderListsOwnRows();
    void leavingAndComparingAgainGiveTheMemoryBack_data();
    void leavingAndComparingAgainGiveTheMemoryBack();
    void addedColumnsShowTheirLongestTextsWhole_data();
    void addedColumnsShowTheirLongestTextsWhole();
    void longComparedGridIsOrderedOnAnotherThread_data();
    void longComparedGridIsOrderedOnAnotherThread();

private:
    // Returns the full path of the written file, or an empty string if it could not be opened.
    QString write(const QByteArray &articles, const QString &name);
    bool load(const QByteArray &articles);
    // Chooses the older list in the command's dialog and waits until it is compared.
    bool compare(const QByteArray &articles, const QString &name = QStringLiteral("alt.txt"));
    // Reads the view's model, so rows come in shown order, with sorting and filters applied.
    QStringList column(int column) const;
    QString cell(int shownRow, int column) const;
    QCheckBox *onlyChangesBox() const { return m_bar->findChild<QCheckBox *>(QStringLiteral("OnlyChangesBox")); }
    QToolButton *barButton(const char *name) const { return m_bar->findChild<QToolButton *>(QLatin1String(name)); }
    // Clicks with the real mouse path, so it sorts just as a user's click does. A second click on
    // the same caption reverses the direction.
    void clickCaption(int column);
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
    // These three point at objects belonging to the window and are valid only from init() until
    // cleanup() destroys it.
    ComparisonBar *m_bar = nullptr;
    PriceGridView *m_grid = nullptr;
    ComparisonController *m_comparison = nullptr;
};

void ComparisonTest::init()
{
    // The directory has to exist before any list is written, and cleanup() removes it after the
    // window, so that its files outlive whatever may still read them.
    m_dir = std::make_unique<QTemporaryDir>();
    m_form = std::make_unique<TForm1>();
    // The global pointer must name this test's window before anything is triggered on it.
    // cleanup() clears it before the window is destroyed, so it never points at a dead form.
    Form1 = m_form.get();
    // Both durations are zero for the short lists of most tests. The long-grid test puts the
    // default pacing back before it loads.
    m_form->setLoadPacing({std::chrono::microseconds(0), std::chrono::microseconds(0)});
    m_bar = m_form->ComparisonBar1;
    m_grid = m_form->StringGrid1;
    m_comparison = m_form->comparisonController();
    // Wide enough for the list's six columns at 80 pixels each, as load() sets them, plus the two
    // added columns beside them.
    m_form->resize(900, 500);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    // Keyboard focus and key presses reach the window only while it is active, so a test must not
    // begin earlier.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void ComparisonTest::cleanup()
{
    Form1 = nullptr;
    m_form.reset();
    m_dir.reset();
    // A dialog left open by one test would block the input of the next, so a remaining modal
    // widget is reported here, at the test that caused it.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
}

QString ComparisonTest::write(const QByteArray &articles, const QString &name)
{
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The literals in this source are converted to Windows-1252 before they are written, umlauts
    // included. The file object closes as the function returns, which flushes it, so the caller
    // gets the path of a complete file. Writing the same name again replaces the old content.
    file.write(cp1252(Captions + articles));
    return file.fileName();
}

bool ComparisonTest::load(const QByteArray &articles)
{
    // True only means that the message at the end of the load was answered. What the grid then
    // holds is for the test to check.
    if (!loadThroughWindow(*m_form, write(articles, QStringLiteral("neu.txt"))).answered)
        return false;
    // Fixed widths keep the layout the same whatever the texts are, and 6 x 80 = 480 pixels leave
    // room for the added columns in the 900 pixel window.
    for (int column = 0; column < 6; ++column)
        m_grid->setColumnWidth(column, 80);
    return true;
}

bool ComparisonTest::compare(const QByteArray &articles, const QString &name)
{
    const QString path = write(articles, name);
    ModalAnswerer answerer;
    // The answer has to be queued before the command is triggered, because the dialog is modal and
    // trigger() returns only after it has closed. The lambda refers to local variables, which is
    // fine since the answerer lives no longer than they do.
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        typeIntoFileDialog(dialog, path);
        if (dialog->isVisible()) // the name was not taken: give up rather than wait
            dialog->reject();
    });
    m_form->CompareWithOlder->trigger();
    if (!answerer.allAnswered())
        return false;
    // Reading goes on after the dialog has closed, so this waits up to ten seconds for it to end.
    // The end of reading alone is no success: a refused list ends it too, hence the second
    // condition.
    return QTest::qWaitFor([&] { return !m_comparison->reading(); }, 10000) && m_comparison->comparing();
}

QString ComparisonTest::cell(int shownRow, int column) const
{
    return m_grid->model()->index(shownRow, column).data().toString();
}

QStringList ComparisonTest::column(int column) const
{
    QStringList cells;
    for (int row = 0; row < m_grid->model()->rowCount(); ++row)
        cells << cell(row, column);
    return cells;
}

void ComparisonTest::clickCaption(int column)
{
    QHeaderView *captions = m_grid->horizontalHeader();
    // A caption scrolled out of view cannot be hit, so its column is brought in first and the
    // position is taken only afterwards. The scroll goes by a cell of the first row, so the grid
    // must show at least one row.
    m_grid->scrollTo(m_grid->model()->index(0, column));
    // The middle of the caption keeps the click clear of its edges, where a header takes the mouse
    // for resizing a column.
    const QPoint at(captions->sectionViewportPosition(column) + captions->sectionSize(column) / 2, captions->height() / 2);
    QTest::mouseClick(captions->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void ComparisonTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The window is activated again because a dialog or message may have taken the activation
    // since init(). If that fails, the macro leaves this helper without sending the key, and the
    // test is marked as failed.
    m_form->activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == m_form.get());
    // The key goes to the widget with the focus, as it would from a keyboard, so what handles it
    // depends on where the test has put the focus. The form itself takes it when nothing has the
    // focus.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : m_form.get(), key, modifiers);
}

void ComparisonTest::commandSitsInDateiAndWaitsForACompleteList()
{
    TForm1 &form = *m_form;
    QAction *command = form.CompareWithOlder;
    QCOMPARE(command->text(), QStringLiteral("Mit älterer Preisliste &vergleichen..."));
    QVERIFY(command->shortcut().isEmpty());
    const QList<QAction *> items = form.Datei1->actions();
    const qsizetype at = items.indexOf(command);
    // This also fails if the command is missing from the menu: at would be -1, and indexOf() never
    // returns the -2 that would then be needed.
    QCOMPARE(items.indexOf(form.LoadPreisliste), at - 1);
    QVERIFY(items.at(items.indexOf(form.Exit) - 1)->isSeparator());

    QVERIFY(!command->isEnabled()); // nothing read yet
    // Starts as true so that the check below fails as well if the callback never runs during the
    // load.
    bool enabledDuringLoad = true;
    QVERIFY(loadThroughWindow(form, write("a,1,,,,,,,,,\n", QStringLiteral("a.txt")), [&] {
                enabledDuringLoad = command->isEnabled();
            }).answered);
    QVERIFY(!enabledDuringLoad);
    QVERIFY(command->isEnabled());

    // A list that could not be read completely is no list to compare.
    QVERIFY(loadThroughWindow(form, m_dir->filePath(QStringLiteral("fehlt.txt"))).answered);
    QVERIFY(command->isEnabled()); // the file did not open: the grid still holds the list
}

void ComparisonTest::dialogHasItsTitleAndTheLoadsFilter()
{
    QVERIFY(load("a,1,,,,,,,,,\n"));
    // Title and filters are copied inside the callback, because the dialog must not be touched
    // once trigger() has returned.
    QString title;
    QStringList filters;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        dialog->reject();
    });
    m_form->CompareWithOlder->trigger();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(title, QStringLiteral("Ältere Preisliste wählen"));
    // Compared with the load dialog's own filters and not with fixed texts, so the two dialogs
    // have to stay in step when the filters change.
    QCOMPARE(filters, m_form->OpenDialog1->nameFilters());
    QVERIFY(!m_comparison->reading());
    QVERIFY(!m_bar->isVisible()); // cancelled: nothing changes
    QCOMPARE(m_grid->model()->columnCount(), 6);
}

// One row per article of the two lists above. Vorher holds the older value of the price that
// changed, for Bolzen the gross price 2,00, and stays empty where there is no older amount or only
// the text differs. The amounts end in a space because the cells do.
void ComparisonTest::everyRuleOfTheChangeColumn_data()
{
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("change");

    QTest::newRow("Einkaufspreis up") << "Schraube" << "100,00 € " << "+5,3 %";
    QTest::newRow("Einkaufspreis down") << "Mutter" << "100,00 € " << "-9,1 %";
    // From 0,00 to 5,00 there is no percentage to compute, as it would divide by zero, so the cell
    // just says that the price changed.
    QTest::newRow("old price 0") << "Dübel" << "0,00 € " << "Preis";
    QTest::newRow("new price no amount") << "Haken" << "5,00 € " << "Preis";
    QTest::newRow("change rounds to 0,0") << "Nagel" << "100,00 € " << "Preis";
    // 100,05 against 100,00 is exactly 0,05 %, the border case: it must become +0,1 %, while the
    // 0,04 % of Nagel rounds to 0,0 and so gets no percentage.
    QTest::newRow("+0,05 % rounds away from zero") << "Stift" << "100,00 € " << "+0,1 %";
    QTest::newRow("Verkaufspreis up") << "Bolzen" << "2,00 € " << "VK +3,0 %";
    QTest::newRow("Verkaufspreis without older amount") << "Klammer" << "" << "VK";
    QTest::newRow("text") << "Kette" << "" << "Text";
    QTest::newRow("unchanged") << "Seil" << "" << "";
    QTest::newRow("only in the newer list") << "Neuheit" << "" << "neu";
    QTest::newRow("only in the older list") << "Alter Artikel" << "" << "entfallen";
}

void ComparisonTest::everyRuleOfTheChangeColumn()
{
    QFETCH(QString, article);
    QFETCH(QString, previous);
    QFETCH(QString, change);
    QVERIFY(load(NewerArticles));
    QVERIFY(compare(OlderArticles));

    QCOMPARE(m_grid->model()->columnCount(), 8);
    QCOMPARE(m_grid->model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Vorher"));
    QCOMPARE(m_grid->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Änderung"));
    // indexOf() compares whole cells and gives -1 for a missing article, so the check that follows
    // keeps a wrong row from being read.
    const int row = int(column(0).indexOf(article));
    QVERIFY(row >= 0);
    QCOMPARE(cell(row, 6), previous);
    QCOMPARE(cell(row, 7), change);
    // The gone article comes last, with its own cells.
    QCOMPARE(column(0).last(), QStringLiteral("Alter Artikel"));
    QCOMPARE(cell(m_grid->model()->rowCount() - 1, 2), QStringLiteral("Messing"));
}

void ComparisonTest::pairing_data()
{
    QTest::addColumn<QByteArray>("newer");
    QTest::addColumn<QByteArray>("older");
    QTest::addColumn<QStringList>("changes"); // "Änderung" of every shown row

    // Three newer rows share number 7 but only two older ones do. The first pair is equal, the
    // second goes from 1,00 to 2,00 and gives +100,0 %, and the third finds no partner left and
    // counts as new.
    QTest::newRow("the k-th of a key pairs with the k-th")
        << QByteArray("A,7,,,,,,,1\\,00,,\nB,7,,,,,,,2\\,00,,\nC,7,,,,,,,3\\,00,,\n")
        << QByteArray("A,7,,,,,,,1\\,00,,\nB,7,,,,,,,1\\,00,,\n") << QStringList{"", "+100,0 %", "neu"};
    // Ohne has no number in either list and still pairs, since its description changing from alt
    // to neu shows as Text. Unpaired, it would give one new and one gone row.
    QTest::newRow("an empty Artikelnr. pairs by Bezeichnung")
        << QByteArray("Ohne,,neu,,,,,,,,\nMit,1,,,,,,,,,\n") << QByteArray("Ohne,,alt,,,,,,,,\nMit,1,,,,,,,,,\n")
        << QStringList{"Text", ""};
    QTest::newRow("the Artikelnr. decides, not the Bezeichnung")
        << QByteArray("Neuer Name,1,,,,,,,,,\n") << QByteArray("Alter Name,1,,,,,,,,,\n") << QStringList{"Text"};
    // The expected texts also fix the row order: the newer list's rows first, the gone ones after
    // them.
    QTest::newRow("nothing in common") << QByteArray("A,1,,,,,,,,,\n") << QByteArray("B,2,,,,,,,,,\n")
                                       << QStringList{"neu", "entfallen"};
    QTest::newRow("identical lists") << QByteArray("A,1,,,,,,,1\\,00,,\nB,2,,,,,,,,,\n")
                                     << QByteArray("A,1,,,,,,,1\\,00,,\nB,2,,,,,,,,,\n") << QStringList{"", ""};
    // The older file then holds its caption line alone, which is a valid list with no articles and
    // not a failed read.
    QTest::newRow("an older list without articles") << QByteArray("A,1,,,,,,,,,\n") << QByteArray()
                                                     << QStringList{"neu"};
}

void ComparisonTest::pairing()
{
    QFETCH(QByteArray, newer);
    QFETCH(QByteArray, older);
    QFETCH(QStringList, changes);
    QVERIFY(load(newer));
    QVERIFY(compare(older));
    QCOMPARE(column(7), changes);
}

void ComparisonTest::labelCountsAndNamesTheOlderList()
{
    QVERIFY(load(NewerArticles));
    QVERIFY(compare(OlderArticles, QStringLiteral("Preise <b>2025.txt")));
    QVERIFY(m_bar->isVisible());
    // How the counts arise: Schraube and Stift rose, Mutter fell, Neuheit is new. The six others
    // changed are Dübel, Haken and Nagel with Preis, Bolzen and Klammer with VK, and Kette with
    // Text. A rise of the gross price alone, as for Bolzen, thus does not count as teurer, and the
    // unchanged Seil is counted nowhere.
    QCOMPARE(m_bar->text(),
             QStringLiteral("Vergleich mit Preise <b>2025.txt: 1 neu, 2 teurer, 1 billiger, 6 sonst geändert, 1 entfallen"));
    // A file name is text, never markup.
    const QLabel *label = m_bar->findChild<QLabel *>(QStringLiteral("SummaryLabel"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QTextDocument tip;
    // The tooltip is rendered as rich text and turned back into plain text. If the file name were
    // not escaped, its tag would be taken as markup and vanish, and the two texts would differ.
    tip.setHtml(label->toolTip());
    QCOMPARE(tip.toPlainText(), m_bar->text());
    // The status bar keeps what the load said.
    QCOMPARE(m_form->StatusBar1->currentMessage(), QStringLiteral("Daten wurden erfolgreich eingelesen. :-)"));
}

// Whether a label shows all of its text: every line of it within the label's room.
bool showsWhole(const QLabel *label)
{
    // The room inside the label's margins and frame, which is all the text can use.
    const QRect room = label->contentsRect();
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    // The text is laid out at the label's width but with practically unlimited height, so the
    // result tells how tall the wrapped text has to be. A word too long for the width makes the
    // result wider than the room, which the width check catches.
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), flags, label->text());
    return label->isVisible() && needed.width() <= room.width() && needed.height() <= room.height();
}

void ComparisonTest::barTextsAreWholeInTheDesignedWindow()
{
    // The window as it first opens; both bars below the grid.
    m_form->resize(411, 343 + m_form->MainMenu1->sizeHint().height());
    QVERIFY(load(NewerArticles));
    QVERIFY(compare(OlderArticles, QStringLiteral("compare-old.txt")));
    m_form->Find->trigger();
    m_form->FindBar1->findChild<QLineEdit *>(QStringLiteral("FindEdit"))->setText(QStringLiteral("Kette"));
    const auto *summary = m_bar->findChild<QLabel *>(QStringLiteral("SummaryLabel"));
    const auto *result = m_form->FindBar1->findChild<QLabel *>(QStringLiteral("ResultLabel"));
    // The summary and the find result are laid out together in the small window, so the find must
    // have given its result before the widths mean anything.
    QTRY_VERIFY(result->text().startsWith(QStringLiteral("Treffer ")));
    QCOMPARE(summary->text(),
             QStringLiteral("Vergleich mit compare-old.txt: 1 neu, 2 teurer, 1 billiger, 6 sonst geändert, 1 entfallen"));
    QTRY_VERIFY2(showsWhole(summary), qPrintable(QStringLiteral("%1 px for the summary").arg(summary->width())));
    QTRY_VERIFY2(showsWhole(result), qPrintable(QStringLiteral("%1 px for \"%2\"").arg(result->width()).arg(result->text())));
    // The longest result text too.
    m_form->FindBar1->showResult(QStringLiteral("Suche oben fortgesetzt"), false);
    QTRY_VERIFY(showsWhole(result));
    // Both bars within the window, the grid above them still there.
    for (const QWidget *bar : {static_cast<const QWidget *>(m_bar), static_cast<const QWidget *>(m_form->FindBar1)})
        QVERIFY(bar->mapTo(m_form.get(), QPoint(0, bar->height())).y() <= m_form->height());
    // The bars take their height from the grid, so texts shown whole must not have been bought
    // with a grid too low to use.
    QVERIFY(m_grid->height() > 100);
}

void ComparisonTest::coloursMarkRisesFallsAndGoneArticles()
{
    QVERIFY(load(NewerArticles));
    QVERIFY(compare(OlderArticles));
    // A selected or current cell may be painted on another background, and the colour test below
    // works only for letters on white.
    m_grid->clearSelection();
    m_grid->setCurrentIndex({});
    m_grid->scrollTo(m_grid->model()->index(0, 7));
    QTest::qWait(20);
    // The grab covers the viewport, so the rectangles from visualRect() can be used in the image
    // directly.
    const QImage image = m_grid->viewport()->grab().toImage();
    // Letters are smoothed into the white background: a pixel mostly covered by a letter of
    // `ink` lies between white and it, at least halfway.
    const auto inked = [](const QColor &pixel, const QColor &ink) {
        const int channels[3][2] = {{pixel.red(), ink.red()}, {pixel.green(), ink.green()}, {pixel.blue(), ink.blue()}};
        // Coverage is how far the pixel has moved from white towards the ink, taken from the
        // channel that moved most. For red ink and a pixel of 255, 100, 100 it is 155 / 255, about
        // 0,61. Channels at 255 in the ink equal the white background, tell nothing, and would
        // divide by zero.
        double coverage = 0;
        for (const auto &[seen, full] : channels)
            if (full < 255)
                coverage = std::max(coverage, double(255 - seen) / (255 - full));
        // Below one half a pixel is too pale to tell its colour. Above 1 it is darker than the ink
        // can be, with a little left for rounding: black measured against the green gives 255 /
        // 127, about 2, and is rejected.
        if (coverage < 0.5 || coverage > 1.05)
            return false;
        // Every channel must now fit that one coverage within 16 steps. Black against red reaches
        // coverage 1 through green and blue, but its red channel is 0 where 255 is expected, so it
        // does not pass as red.
        for (const auto &[seen, full] : channels)
            if (std::abs(seen - (255 - coverage * (255 - full))) > 16)
                return false;
        return true;
    };
    const auto cellHasColour = [&](const QString &article, int column, const QColor &colour) {
        // The parameter hides the method of the same name, hence the explicit this.
        const int row = int(this->column(0).indexOf(article));
        const QRect rect = m_grid->visualRect(m_grid->model()->index(row, column));
        // The cell may reach past the visible part of the grid, so each point is checked against
        // the image before it is read. One matching pixel is enough.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && inked(image.pixelColor(x, y), colour))
                    return true;
        return false;
    };
    const QColor red(255, 0, 0), green(0, 128, 0), grey(128, 128, 128);

    QVERIFY(cellHasColour("Schraube", 7, red));
    QVERIFY(!cellHasColour("Schraube", 7, green));
    QVERIFY(cellHasColour("Mutter", 7, green));
    QVERIFY(!cellHasColour("Mutter", 7, red));
    QVERIFY(!cellHasColour("Kette", 7, red) && !cellHasColour("Kette", 7, green)); // "Text"
    QVERIFY(cellHasColour("Alter Artikel", 7, grey));
    // The description is grey too, so the colour belongs to the whole gone row and not just to its
    // change cell.
    QVERIFY(cellHasColour("Alter Artikel", 2, grey));
    QVERIFY(!cellHasColour("Neuheit", 2, grey));
}

void ComparisonTest::tooltipShowsTheOlderRow()
{
    QVERIFY(load(NewerArticles));
    // The replacement works on a copy, as the shared list is constant. Kette still differs from
    // the newer row, where the description is Edelstahl, so it keeps a tooltip.
    QVERIFY(compare(QByteArray(OlderArticles).replace("Kette,9,Stahl", "Kette,9,<i>Stahl</i>")));
    const int row = int(column(0).indexOf(QStringLiteral("Kette")));
    // The list's text is shown as it is, never as markup.
    QTextDocument tip;
    tip.setHtml(m_grid->model()->index(row, 2).data(Qt::ToolTipRole).toString());
    const QString text = tip.toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Beschreibung: <i>Stahl</i>")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Bezeichnung: Kette")), qPrintable(text));
    // Edelstahl stands only in the newer row, so finding it here would mean the tooltip describes
    // the wrong list.
    QVERIFY(!text.contains(QStringLiteral("Edelstahl")));
    // Unchanged and new rows have nothing older to tell.
    QVERIFY(m_grid->model()->index(int(column(0).indexOf(QStringLiteral("Seil"))), 0).data(Qt::ToolTipRole).isNull());
    QVERIFY(m_grid->model()->index(int(column(0).indexOf(QStringLiteral("Neuheit"))), 0).data(Qt::ToolTipRole).isNull());
}

void ComparisonTest::findFilterAndOnlyChangesCompose()
{
    QVERIFY(load(NewerArticles));
    QVERIFY(compare(OlderArticles));
    // Only changes: rows whose "Änderung" is not empty.
    onlyChangesBox()->click();
    // Of the twelve compared rows only Seil goes, as the one with an empty change cell.
    QCOMPARE(column(0), (QStringList{"Schraube", "Mutter", "Dübel", "Haken", "Nagel", "Stift", "Bolzen", "Klammer",
                                     "Kette", "Neuheit", "Alter Artikel"}));
    // Find reaches the gone article and the added columns; both filters apply together.
    press(Qt::Key_F, Qt::ControlModifier);
    QLineEdit *field = m_form->FindBar1->findChild<QLineEdit *>(QStringLiteral("FindEdit"));
    field->setText(QStringLiteral("Messing"));
    QCOMPARE(m_grid->model()->index(m_grid->currentIndex().row(), 0).data().toString(), QStringLiteral("Alter Artikel"));
    // The lower-case word has to find Preis in the change column, so the search ignores case and
    // covers the added columns.
    field->setText(QStringLiteral("preis"));
    m_form->FindBar1->findChild<QCheckBox *>(QStringLiteral("OnlyMatchesBox"))->click();
    QCOMPARE(column(0), (QStringList{"Dübel", "Haken", "Nagel"}));
    onlyChangesBox()->click();
    // Switching one filter off must leave the other working. The rows stay the same because all
    // three matches are changes anyway.
    QCOMPARE(column(0), (QStringList{"Dübel", "Haken", "Nagel"}));
    QVERIFY(!onlyChangesBox()->isChecked());
    field->setText(QStringLiteral("1,00"));
    // Seil returns here because it matches 1,00 and the changes filter is off. The next click
    // removes it again, which shows that a row needs to pass both filters.
    QCOMPARE(column(0), (QStringList{"Bolzen", "Klammer", "Kette", "Seil", "Neuheit"}));
    onlyChangesBox()->click();
    QCOMPARE(column(0), (QStringList{"Bolzen", "Klammer", "Kette", "Neuheit"}));
}

void ComparisonTest::sortByTheAddedColumns_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("order");

    // Percentages by value, then the other texts in German order in both directions, then the
    // empty cells.
    QTest::newRow("Änderung ascending")
        << 7 << 1
        << QStringList{"Mutter", "Stift", "Schraube", "entfallen", "neu", "Preis", "Preis", "Preis", "Text", "VK",
                       "VK +3,0 %", ""};
    // Only the percentages turn round. The texts and the empty cell keep their places, and VK +3,0
    // % is ordered as a text, not by its number.
    QTest::newRow("Änderung descending: the largest rise first")
        << 7 << 2
        << QStringList{"Schraube", "Stift", "Mutter", "entfallen", "neu", "Preis", "Preis", "Preis", "Text", "VK",
                       "VK +3,0 %", ""};
    // Amounts go by value: 0,00, 2,00, 5,00, then the four of 100,00, which stay in file order as
    // equals. The rows with an empty Vorher come after these and are not listed.
    QTest::newRow("Vorher as a price column") << 6 << 1
                                              << QStringList{"Dübel", "Bolzen", "Haken", "Schraube", "Mutter",
                                                             "Nagel", "Stift"};
}

void ComparisonTest::sortByTheAddedColumns()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, order);
    QVERIFY(load(NewerArticles));
    QVERIFY(compare(OlderArticles));
    for (int click = 0; click < clicks; ++click)
        clickCaption(column);
    // The order may be worked out after the click, so the rows are read only once the window has
    // finished.
    QTRY_VERIFY(!m_form->working());
    QCOMPARE(m_grid->horizontalHeader()->sortIndicatorSection(), column);
    QStringList shown;
    const QStringList names = this->column(0);
    const QStringList changes = this->column(7);
    // Stops at the length of the expected list, so a data row may describe just the beginning of
    // the grid.
    for (int row = 0; row < names.size() && shown.size() < order.size(); ++row) {
        // Percent rows and price rows by name, the rest by their text.
        const bool byName = column == 6 || (changes[row].endsWith(QLatin1String(" %")) && !changes[row].startsWith("VK"));
        // Names tell percentage and price rows apart. The others are shown by their text, since it
        // is the order of the texts that is being tested.
        shown << (byName ? names[row] : changes[row]);
    }
    QCOMPARE(shown, order);
}

void ComparisonTest::copyCarriesAllEightColumns()
{
    QVERIFY(load("Schraube,1,Stahl,,,,,,2\\,00,,\nSeil,2,Hanf,,,,,,,,\n"));
    QVERIFY(compare("Schraube,1,Stahl,,,,,,1\\,00,,\nAlt,3,,,,,,,,,\n"));
    m_grid->setFocus();
    // Select all acts on the widget with the focus, which is why the grid was given it just
    // before.
    press(Qt::Key_A, Qt::ControlModifier);
    // Emptied first, so that text left from earlier cannot pass for the result of this copy.
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    // Rows end in a newline and cells are parted by tabs. Empty cells keep their tab, so each line
    // has seven of them, and the amounts keep the trailing space they have in the grid.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Bezeichnung\tNummer\tBeschreibung\tHinweis\tPreis\tBrutto\tVorher\tÄnderung\n"
                            "Schraube\t1\tStahl\t\t2,00 € \t\t1,00 € \t+100,0 %\n"
                            "Seil\t2\tHanf\t\t\t\t\tneu\n"
                            "Alt\t3\t\t\t\t\t\tentfallen\n"));
}

void ComparisonTest::stepsGoFromChangeToChange()
{
    QVERIFY(load("A,1,,,,,,,,,\nB,2,,,,,,,,,\nC,3,,,,,,,,,\nD,4,,,,,,,,,\n"));
    // Only B and D differ from the newer list, by their descriptions, so the steps have to skip
    // the unchanged A and C.
    QVERIFY(compare("A,1,,,,,,,,,\nB,2,x,,,,,,,,\nC,3,,,,,,,,,\nD,4,y,,,,,,,,\n"));
    m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
    const auto current = [&] { return cell(m_grid->currentIndex().row(), 0); };
    barButton("NextChangeButton")->click();
    QCOMPARE(current(), QStringLiteral("B"));
    barButton("NextChangeButton")->click();
    QCOMPARE(current(), QStringLiteral("D"));
    barButton("NextChangeButton")->click(); // round to the first
    QCOMPARE(current(), QStringLiteral("B"));
    // From B, the first change, the step back goes round to D, the last one.
    barButton("PreviousChangeButton")->click();
    QCOMPARE(current(), QStringLiteral("D"));
}

void ComparisonTest::leaving_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("close button") << false;
    QTest::newRow("Escape in the bar") << true;
}

void ComparisonTest::leaving()
{
    QFETCH(bool, byEscape);
    QVERIFY(load(NewerArticles));
    QVERIFY(compare(OlderArticles));
    // Filter, sort and current cell are all set before leaving, so that the checks below show each
    // of them being undone or carried over.
    onlyChangesBox()->click();
    clickCaption(7);
    // Kette's row number differs under this filter and sort from its place in the file. After
    // leaving, the current cell must still be on the article and not on the old row number.
    m_grid->setCurrentIndex(m_grid->model()->index(int(column(0).indexOf(QStringLiteral("Kette"))), 0));
    if (byEscape) {
        onlyChangesBox()->setFocus();
        // Sent straight to the check box, so the bar has to handle the key while one of its own
        // widgets has the focus.
        QTest::keyClick(onlyChangesBox(), Qt::Key_Escape);
    } else {
        barButton("CloseButton")->click();
    }
    QVERIFY(!m_comparison->comparing());
    QVERIFY(!m_bar->isVisible());
    QCOMPARE(m_grid->model()->columnCount(), 6);
    QCOMPARE(m_grid->model()->rowCount(), 11); // the newer list's rows alone, all of them
    QCOMPARE(m_grid->horizontalHeader()->isSortIndicatorShown(), false); // its column is gone
    QCOMPARE(cell(m_grid->currentIndex().row(), 0), QStringLiteral("Kette"));
    QCOMPARE(column(0).first(), QStringLiteral("Schraube")); // file order
}

void ComparisonTest::newLoadEndsTheComparison()
{
    QVERIFY(load(NewerArticles));
    QVERIFY(compare(OlderArticles));
    // Loaded while the comparison is still shown: the two belong together, so a new list must take
    // the comparison with it.
    QVERIFY(load("X,1,,,,,,,,,\n"));
    QVERIFY(!m_comparison->comparing());
    QVERIFY(!m_bar->isVisible());
    QCOMPARE(m_grid->model()->columnCount(), 6);
    QCOMPARE(column(0), QStringList{"X"});
}

void ComparisonTest::comparingAgainReplacesTheComparison()
{
    QVERIFY(load(NewerArticles));
    QVERIFY(compare(OlderArticles));
    clickCaption(0);
    // Schraube now has the same price in both lists and counts nowhere. The ten other newer
    // articles have no partner and are new, and Weg is gone, which makes 11 + 1 rows.
    QVERIFY(compare("Schraube,1,Stahl,,,,,,105\\,30,,\nWeg,99,,,,,,,,,\n", QStringLiteral("zweite.txt")));
    QCOMPARE(m_bar->text(),
             QStringLiteral("Vergleich mit zweite.txt: 10 neu, 0 teurer, 0 billiger, 0 sonst geändert, 1 entfallen"));
    QCOMPARE(m_grid->model()->rowCount(), 12);
    QVERIFY(!column(0).contains(QStringLiteral("Alter Artikel")));
    QCOMPARE(cell(m_grid->model()->rowCount() - 1, 0), QStringLiteral("Weg")); // the sort by name holds: W is last
}

void ComparisonTest::refusedOlderListLeavesEverythingAsItWas_data()
{
    QTest::addColumn<bool>("comparingBefore");
    QTest::newRow("no comparison before") << false;
    QTest::newRow("a comparison before") << true;
}

void ComparisonTest::refusedOlderListLeavesEverythingAsItWas()
{
    QFETCH(bool, comparingBefore);
    QVERIFY(load(NewerArticles));
    if (comparingBefore)
        QVERIFY(compare(OlderArticles));
    // The state is noted before the attempt, because the checks afterwards compare with it and not
    // with fixed values.
    const QString barText = m_bar->text();
    const int rows = m_grid->model()->rowCount();
    const QString missing = m_dir->filePath(QStringLiteral("fehlt.txt"));

    // The dialog does not take a missing file; a path given from elsewhere goes the same way.
    QString message;
    ModalAnswerer answerer;
    answerer.thenMessage(&message);
    // Called directly, without the dialog. The failure is reported by a message, so its answer is
    // queued first and then awaited.
    m_comparison->compareWith(missing);
    QTRY_VERIFY(answerer.allAnswered());
    QVERIFY(!m_comparison->reading());
    QCOMPARE(message, QStringLiteral("Kann die Datei: %1 nicht zum lesen öffnen! ").arg(missing));
    QCOMPARE(m_comparison->comparing(), comparingBefore);
    QCOMPARE(m_grid->model()->rowCount(), rows);
    QCOMPARE(m_bar->isVisible(), comparingBefore);
    // The first comparison must still be described in full, not just still be there.
    if (comparingBefore)
        QCOMPARE(m_bar->text(), barText);
}

void ComparisonTest::cancellingWhileReadingLeavesTheGrid_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Escape") << true;
    QTest::newRow("close button") << false;
}

void ComparisonTest::cancellingWhileReadingLeavesTheGrid()
{
    QFETCH(bool, byEscape);
    QVERIFY(load("A,1,,,,,,,,,\n"));
    // Long enough that reading and comparing it take noticeable time. All the articles are named
    // B, so one of them in the grid would show that the cancelled list had got through.
    QByteArray older;
    for (int i = 0; i < 50000; ++i)
        older += "B," + QByteArray::number(i) + ",,,,,,,,,\n";
    // Nothing runs between the start and the key: the older list is still being read, or its
    // comparison not yet shown.
    m_comparison->compareWith(write(older, QStringLiteral("lang.txt")));
    QVERIFY(m_comparison->reading());
    QVERIFY(!m_form->CompareWithOlder->isEnabled());
    QVERIFY(m_bar->isVisible());
    if (byEscape)
        press(Qt::Key_Escape);
    else
        barButton("CloseButton")->click();
    // Checked without waiting: cancelling takes effect at once for the window, and the command can
    // be used again straight away.
    QVERIFY(!m_comparison->reading());
    QVERIFY(!m_comparison->comparing());
    QVERIFY(!m_bar->isVisible());
    QCOMPARE(column(0), QStringList{"A"});
    QVERIFY(m_form->CompareWithOlder->isEnabled());
}

void ComparisonTest::modelStaysConsistentThroughAComparison()
{
    QVERIFY(load(NewerArticles));
    // Attached after the load and before the comparison, so it sees every insertion, removal and
    // reordering from here on and reports a broken model rule as a test failure. It is destroyed
    // at the end of this function, before cleanup() deletes the model.
    QAbstractItemModelTester tester(m_grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(compare(OlderArticles));
    clickCaption(7);
    clickCaption(2);
    onlyChangesBox()->click();
    press(Qt::Key_F, Qt::ControlModifier);
    m_form->FindBar1->findChild<QLineEdit *>(QStringLiteral("FindEdit"))->setText(QStringLiteral("Stahl"));
    m_form->FindBar1->findChild<QCheckBox *>(QStringLiteral("OnlyMatchesBox"))->click();
    // The second comparison arrives while a sort and both filters are active, so the old gone rows
    // are replaced under a changed order.
    QVERIFY(compare(OlderArticles, QStringLiteral("nochmal.txt")));
    barButton("CloseButton")->click();
    QCOMPARE(m_grid->model()->columnCount(), 6);
}

// The gone articles are shown from the older list's table as it was read on the comparison's
// thread: the window copies none of them, which took a quarter of a second for a million.
void ComparisonTest::goneArticlesAreTheOlderListsOwnRows()
{
    QVERIFY(load(NewerArticles));
    QVERIFY(compare(OlderArticles));
    const pricelist::ComparedLists *lists = m_comparison->lists();
    const pricelist::PriceTable &grid = m_form->gridModel()->table();
    // The newer rows take the numbers from 0 up, so their count, here 11, is the row of the first
    // gone article in the grid's table. That table is in list order, whatever the view has sorted.
    const int goneRow = lists->comparison.newerRowCount();
    QCOMPARE(grid.rowCount(), goneRow + 1);
    const int olderRow = lists->comparison.removedRows().at(0);
    // Addresses are compared and not texts: equal texts would also be found in a copy, equal
    // addresses only where both tables use the same bytes.
    for (int column = 0; column < pricelist::ColumnCount; ++column)
        QCOMPARE(static_cast<const void *>(grid.cell(column, goneRow).data()),
                 static_cast<const void *>(lists->older.cell(column, olderRow).data()));
    QCOMPARE(cell(m_grid->model()->rowCount() - 1, 0), QStringLiteral("Alter Artikel"));
}

void ComparisonTest::leavingAndComparingAgainGiveTheMemoryBack_data()
{
    QTest::addColumn<bool>("leaveEachTime");
    QTest::newRow("closed after each comparison") << true;
    QTest::newRow("compared again without closing") << false;
}

// Each comparison used to add its gone articles' bytes to the grid's table for good: four
// comparisons of a million gone articles held four copies of them.
void ComparisonTest::leavingAndComparingAgainGiveTheMemoryBack()
{
    QFETCH(bool, leaveEachTime);
    QVERIFY(load(NewerArticles));
    // Enough gone articles that their bytes fill several of the table's blocks.
    QByteArray older;
    // No number or name occurs in the newer list, so all 40000 articles are gone ones and the grid
    // grows to 11 + 40000 rows.
    for (int i = 0; i < 40000; ++i)
        older += "Entfallener Artikel mit langer Bezeichnung " + QByteArray::number(i) + ",G-" + QByteArray::number(i)
                 + ",Beschreibung,Hinweis,,,,,1\\,00,2\\,00,\n";
    const pricelist::PriceTable &table = m_form->gridModel()->table();
    // Measured with the newer list alone, as the level to return to after each closing.
    const std::size_t before = table.bytesReserved();
    std::size_t whileComparing = 0;
    for (int round = 1; round <= 4; ++round) {
        QVERIFY(compare(older, QStringLiteral("alt%1.txt").arg(round)));
        QCOMPARE(m_grid->model()->rowCount(), 11 + 40000);
        QCOMPARE(cell(m_grid->model()->rowCount() - 1, 1), QStringLiteral("G-39999"));
        // The first round sets the limit for the rest. If each comparison left something behind,
        // the second round would already exceed it.
        if (round == 1)
            whileComparing = table.bytesReserved();
        QVERIFY2(table.bytesReserved() <= whileComparing,
                 qPrintable(QStringLiteral("round %1: %2 bytes, %3 after the first").arg(round).arg(table.bytesReserved()).arg(whileComparing)));
        if (leaveEachTime) {
            // A weak pointer watches the lists without keeping them alive. It expires when the
            // last owner has let go, so a forgotten owner makes the wait below fail.
            const std::weak_ptr<const pricelist::ComparedLists> lists = m_form->gridModel()->comparedLists();
            barButton("CloseButton")->click();
            QTRY_VERIFY(lists.expired()); // the older list is given back too, on another thread
            // A tenth above the starting size is allowed, far less than the gone articles' bytes
            // would take.
            QVERIFY2(table.bytesReserved() <= before + before / 10,
                     qPrintable(QStringLiteral("round %1: %2 bytes, %3 before").arg(round).arg(table.bytesReserved()).arg(before)));
            QCOMPARE(m_grid->model()->rowCount(), 11);
        }
    }
}

void ComparisonTest::addedColumnsShowTheirLongestTextsWhole_data()
{
    QTest::addColumn<QByteArray>("newer");
    QTest::addColumn<QByteArray>("older");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // The value follows from the prices: 99999999999,99 / 0,01 is 9999999999999, less 1 and times
    // 100 gives 999999999999800 %.
    QTest::newRow("a rise of a trillion percent")
        << QByteArray("Anker,1,,,,,,,99999999999\\,99,,\n") << QByteArray("Anker,1,,,,,,,0\\,01,,\n")
        << pricelist::ChangeColumn << QStringLiteral("+999999999999800,0 %");
    QTest::newRow("an older price of many decimal places")
        << QByteArray("Anker,1,,,,,,,1\\,00,,\n") << QByteArray("Anker,1,,,,,,,0\\,000000000000001,,\n")
        << pricelist::PreviousPriceColumn << QStringLiteral("0,000000000000001 €");
}

// The list's own columns widen to show every text whole; the added ones took a width meant for
// "VK -100,0 %" and "9.999.999,99 €" and cut what was longer at the cell's edge.
void ComparisonTest::addedColumnsShowTheirLongestTextsWhole()
{
    QFETCH(QByteArray, newer);
    QFETCH(QByteArray, older);
    QFETCH(int, column);
    QFETCH(QString, text);
    QVERIFY(load(newer));
    QVERIFY(compare(older));
    // Trimmed because the amounts end in a space, which leaves no ink and must not count towards
    // the width.
    QCOMPARE(cell(0, column).trimmed(), text);

    m_grid->clearSelection();
    m_grid->setCurrentIndex({});
    const QModelIndex index = m_grid->model()->index(0, column);
    m_grid->scrollTo(index);
    QTest::qWait(20);
    const QRect rect = m_grid->visualRect(index);
    // The whole cell must be in view, otherwise ink cut off by the viewport would look like a
    // column that is too narrow.
    QVERIFY(m_grid->viewport()->rect().contains(rect));
    const QImage image = m_grid->viewport()->grab().toImage();
    // The letters' ink, whatever their colour, against the white cell; the cell's borders left out.
    int inkLeft = -1, inkRight = -1;
    for (int x = rect.left(); x < rect.right(); ++x)
        for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // The darkest channel decides, so coloured letters count too: pure red has green and
            // blue at 0. Pale smoothed edge pixels above 160 are left out.
            if (std::min({pixel.red(), pixel.green(), pixel.blue()}) < 160) {
                // The columns of pixels are visited from left to right, so the first hit stays as
                // the left end and the latest one becomes the right end.
                inkLeft = inkLeft < 0 ? x : inkLeft;
                inkRight = x;
            }
        }
    QVERIFY(inkLeft >= 0);
    const int drawn = inkRight - inkLeft + 1;
    const int whole = QFontMetrics(m_grid->font()).boundingRect(text).width();
    // Catches text that was cut or shortened, as it would leave less ink than the font needs.
    // Three pixels are allowed for the pale edges the threshold drops.
    QVERIFY2(drawn >= whole - 3, qPrintable(QStringLiteral("%1 pixels of ink, the text is %2 wide, the cell %3")
                                                 .arg(drawn).arg(whole).arg(rect.width())));
    // Ink up to the border is taken as a sign of clipping, even if the measured width happens to
    // suffice.
    QVERIFY2(inkRight < rect.right() - 1, "the text reaches the cell's edge");
}

void ComparisonTest::longComparedGridIsOrderedOnAnotherThread_data()
{
    QTest::addColumn<int>("caption"); // -1: "Nur Änderungen zeigen"
    QTest::addColumn<QStringList>("firstArticles");
    // Article 5 fell from 20,00 to 10,00, which is -50 %, and article 7 rose from 5,00 to 10,00,
    // which is +100 %. The text entfallen of Weg follows the percentages.
    QTest::newRow("sort by Änderung") << pricelist::ChangeColumn << QStringList{"Artikel 5", "Artikel 7", "Weg"};
    // Only two rows have an older price, 5,00 and 20,00. The empty cells follow in file order and
    // begin with article 1.
    QTest::newRow("sort by Vorher") << pricelist::PreviousPriceColumn << QStringList{"Artikel 7", "Artikel 5", "Artikel 1"};
    QTest::newRow("Nur Änderungen zeigen") << -1 << QStringList{"Artikel 5", "Artikel 7", "Weg"};
}

// The rows of a compared grid of millions were put in order on the window's thread, a tenth of
// a second with the gone articles of a long list; a long grid's now come from another thread,
// in one step, while the window goes on.
void ComparisonTest::longComparedGridIsOrderedOnAnotherThread()
{
    QFETCH(int, caption);
    QFETCH(QStringList, firstArticles);
    // Tied to the controller's own limit, so the grid stays above the size that is ordered at once
    // even if the limit changes.
    constexpr int Articles = RowOrderController::SortAtOnceRows + 10000;
    QByteArray newer, older;
    for (int i = 1; i <= Articles; ++i) {
        const QByteArray start = "Artikel " + QByteArray::number(i) + ",N-" + QByteArray::number(i) + ",,,,,,,";
        newer += start + "10\\,00,,\n";
        older += start + (i == 5 ? "20\\,00" : i == 7 ? "5\\,00" : "10\\,00") + ",,\n";
    }
    older += "Weg,W-1,,,,,,,1\\,00,,\n";
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(newer));
    QVERIFY(compare(older));
    QCOMPARE(m_grid->model()->rowCount(), Articles + 1);

    if (caption < 0)
        onlyChangesBox()->click();
    else
        clickCaption(caption);
    // Checked right after the click, before events are processed: the work must have been handed
    // over and not done within the click.
    QVERIFY(m_form->working());
    QCOMPARE(cell(0, 0), QStringLiteral("Artikel 1")); // the rows follow when they are ready
    QTRY_VERIFY(!m_form->working());
    for (int row = 0; row < firstArticles.size(); ++row)
        QCOMPARE(cell(row, 0), firstArticles[row]);
    // The filter leaves articles 5 and 7 and Weg. Sorting keeps every row, the gone article
    // included.
    QCOMPARE(m_grid->model()->rowCount(), caption < 0 ? 3 : Articles + 1);
}

int main(int argc, char *argv[])
{
    // The application object must exist before any widget and outlive them all, so it is created
    // before the test object and destroyed after it.
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    ComparisonTest test;
    // The exit code is the number of failed tests, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "ComparisonTest.moc"
