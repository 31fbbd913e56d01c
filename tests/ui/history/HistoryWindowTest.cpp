// The price history through the main window's own widgets: the command and its dialog, the
// bar while the older lists are read and after, the dock's chart following the current row,
// and the ways the history ends.

#include "app/Application.h"
#include "compare/ComparisonController.h"
#include "sort/RowOrderController.h"
#include "history/HistoryBar.h"
#include "history/PriceHistoryChart.h"
#include "history/PriceHistoryController.h"
#include "print/PricePagePainter.h"
#include "print/PrintPreview.h"
#include "ListBytes.h"
#include "ModalAnswerer.h"
#include "grid/PriceGridModel.h"
#include "app/Unit1.h"

#include "pricelist/BackgroundJob.h"

#include <QDockWidget>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Eleven fields, four of them between Hinweis and Preis without a caption. The grid shows the six
// that have one, so a history's two columns are found at model columns 6 and 7.
const QByteArray Captions = "Bezeichnung,Nummer,Beschreibung,Hinweis,,,,,Preis,Brutto,\n";

// The backslash keeps the decimal comma from ending the field: 5\,49 is the one field 5,49. Preis
// is the ninth field and Brutto the tenth, which the Dübel leaves empty here and in the older
// lists.
const QByteArray ShownArticles = "Schraube,1,Stahl,,,,,,5\\,49,7\\,95,\n"
                                 "Dübel 8 mm,2,Nylon,,,,,,2\\,20,,\n";
// The Dübel's price is text and no amount. The chart's description must give it as written, while
// the trend and the change since have to start a list later for this article.
const QByteArray OlderArticles2023 = "Schraube,1,Stahl,,,,,,4\\,95,7\\,50,\n"
                                     "Dübel 8 mm,2,Nylon,,,,,,ab 2 € netto,,\n";
// The articles stand in the other order than in the shown list, so older prices matched by row
// instead of by article would come out swapped. Schraube has no Brutto here, which makes the gap
// that its VK line reports as "fehlt".
const QByteArray OlderArticles2024 = "Dübel 8 mm,2,Nylon,,,,,,2\\,10,,\n"
                                     "Schraube,1,Stahl,,,,,,5\\,10,,\n";

// The name carries the list's date: the expected texts call this list 01.2025, and the older files
// 01.2023 and 01.2024 in the same way.
const QString ShownName = QStringLiteral("preise-2025-01.txt");

} // namespace

// Runs each test row on a new folder of price lists and a new main window. A test loads the shown
// list with loadShown(), starts a history with readHistory(), and then checks what the user would
// meet: bar, dock, chart and grid. Where a state during the reading matters, the test holds the
// result back with ResultHold before it starts the reading, and releases it later.
class HistoryWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandFollowsTheComparisonsInDatei();
    void dialogChoosesSeveralListsInTheShownListsFolder();
    void barTellsWhatWasReadAndWhatNot_data();
    void barTellsWhatWasReadAndWhatNot();
    void chartFollowsTheCurrentArticle();
    void stoppingWhileReadingLeavesTheGrid_data();
    void stoppingWhileReadingLeavesTheGrid();
    void endingTheHistory_data();
    void endingTheHistory();
    void columnsShowTheTrendAndTheChangeSince();
    void historyAndComparisonTakeTurnsInTheAddedColumns();
    void printedPagesDrawTheTrend();

private:
    QString write(const QByteArray &articles, const QString &name);
    // True if the window answered the load. The tests wrap it in QVERIFY, since the history
    // command is disabled until a list is shown.
    bool loadShown(const QString &name = ShownName);
    // Types the names into the command's dialog, which opens in the shown list's folder; waits
    // until they are read unless `wait` is false.
    bool readHistory(const QStringList &names, bool wait = true);
    QString quoted(const QStringList &names) const;
    // The label is looked up by its object name inside the bar, and the result is used unchecked:
    // the name has to match the one the bar gives its label. The tip and the close button are
    // found the same way.
    QString barText() const { return m_bar->findChild<QLabel *>(QStringLiteral("SummaryLabel"))->text(); }
    QString barTip() const { return m_bar->findChild<QLabel *>(QStringLiteral("SummaryLabel"))->toolTip(); }
    QToolButton *barCloseButton() const { return m_bar->findChild<QToolButton *>(QStringLiteral("CloseButton")); }
    QStringList firstColumn() const;

    // Owns the window under test. The four plain pointers below are taken from it in init() and
    // dangle once cleanup() has reset it, until the next init() sets them again.
    std::unique_ptr<TForm1> m_form;
    // Must outlive the window that reads files from it, so cleanup() resets it last.
    std::unique_ptr<QTemporaryDir> m_dir;
    HistoryBar *m_bar = nullptr;
    QDockWidget *m_dock = nullptr;
    PriceHistoryChart *m_chart = nullptr;
    PriceHistoryController *m_history = nullptr;
};

// Runs before each test row. The files are written before the window exists, and the window is
// shown and active before a test starts, because several tests send keys and check the focus.
void HistoryWindowTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    write(ShownArticles, ShownName);
    write(OlderArticles2023, QStringLiteral("preise-2023-01.txt"));
    write(OlderArticles2024, QStringLiteral("preise-2024-01.txt"));
    // write() puts the captions in front, so this file is a caption line and nothing else. The
    // next one adds two blank lines. Both must be reported as lists without an article.
    write(QByteArray(), QStringLiteral("leer.txt"));
    write("\n\n", QStringLiteral("leer-2.txt"));
    m_form = std::make_unique<TForm1>();
    // The global pointer refers to the window that m_form owns. cleanup() clears it before the
    // window is destroyed, so that it does not point at a dead window.
    Form1 = m_form.get();
    // Both pacing times are zero, so the tests do not spend time on them.
    m_form->setLoadPacing({std::chrono::microseconds(0), std::chrono::microseconds(0)});
    m_bar = m_form->HistoryBar1;
    m_dock = m_form->HistoryDock1;
    m_chart = m_form->HistoryChart1;
    m_history = m_form->historyController();
    m_form->resize(900, 500);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    // Being exposed is not enough: focus and key presses need the active window, which the window
    // system may grant a moment later.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

// Runs after a failed test too, since a failing check merely returns from the test function. It
// therefore has to undo whatever state the test stopped in.
void HistoryWindowTest::cleanup()
{
    // A test may have ended, by a failure or on purpose, with the results still held. Releasing
    // them here keeps the hold from reaching into the next test.
    pricelist::ResultHold::release();
    Form1 = nullptr;
    m_form.reset();
    m_dir.reset();
    // Fails if a modal dialog is still open after the window is gone. Other top-level widgets that
    // remain are accepted.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
}

// Creates or overwrites a list in the test's folder and returns its full path, or an empty string
// if the file cannot be opened. The captions are added here, so callers pass article lines alone.
QString HistoryWindowTest::write(const QByteArray &articles, const QString &name)
{
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The bytes go through cp1252() because the articles contain ü and €, which have one byte each
    // in that encoding. The file is closed, and so completely written, when `file` goes out of
    // scope at the return.
    file.write(cp1252(Captions + articles));
    return file.fileName();
}

bool HistoryWindowTest::loadShown(const QString &name)
{
    return loadThroughWindow(*m_form, m_dir->filePath(name)).answered;
}

// Joins names the way a file dialog takes several at once: a.txt and b.txt become "a.txt" "b.txt",
// with the quotes and a space between them.
QString HistoryWindowTest::quoted(const QStringList &names) const
{
    QStringList quotedNames;
    for (const QString &name : names)
        quotedNames << QLatin1Char('"') + name + QLatin1Char('"');
    return quotedNames.join(QLatin1Char(' '));
}

// Returns false if the dialog was not answered, if no reading was at work afterwards, or if the
// reading took longer than ten seconds. With `wait` false it returns while the reading is still
// under way, which callers make certain by holding the result first.
bool HistoryWindowTest::readHistory(const QStringList &names, bool wait)
{
    // The answer has to be prepared before the command is triggered, because trigger() does not
    // return while the modal dialog is open. The callback may refer to local variables for the
    // same reason: it runs before this function ends.
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // A modal window of another kind is left alone here. Typing file names into it would make
        // no sense.
        if (!dialog)
            return;
        // Names without a folder: the dialog is in the shown list's.
        typeIntoFileDialog(dialog, names.size() == 1 ? names.constFirst() : quoted(names));
        if (dialog->isVisible()) // the names were not taken: give up rather than wait
            dialog->reject();
    });
    m_form->HistoryFromOlder->trigger();
    if (!answerer.allAnswered() || !m_history->reading())
        return false;
    // Waiting runs the event loop, through which the reading's end reaches the window.
    return !wait || QTest::qWaitFor([&] { return !m_history->reading(); }, 10000);
}

// The first cells in the grid model's row order. That one list shows the sorting, the gone
// articles that a comparison appends, and whether a history left the rows as they were.
QStringList HistoryWindowTest::firstColumn() const
{
    QStringList cells;
    QAbstractItemModel *model = m_form->StringGrid1->model();
    for (int row = 0; row < model->rowCount(); ++row)
        cells << model->index(row, 0).data().toString();
    return cells;
}

void HistoryWindowTest::commandFollowsTheComparisonsInDatei()
{
    TForm1 &form = *m_form;
    QAction *command = form.HistoryFromOlder;
    QCOMPARE(command->text(), QStringLiteral("Preisverlauf aus älteren &Listen..."));
    const QList<QAction *> items = form.Datei1->actions();
    // The history command has to come directly after the comparison command. Any item put between
    // the two makes this fail.
    QCOMPARE(items.indexOf(command), items.indexOf(form.CompareWithOlder) + 1);

    QVERIFY(!command->isEnabled()); // nothing read yet
    // Starts as true, the wrong answer, so that the check below also fails if the callback is not
    // called during the load.
    bool enabledDuringLoad = true;
    QVERIFY(loadThroughWindow(form, m_dir->filePath(ShownName), [&] {
                enabledDuringLoad = command->isEnabled();
            }).answered);
    QVERIFY(!enabledDuringLoad);
    QVERIFY(command->isEnabled());

    // While an older list is read for a comparison, neither command starts.
    form.comparisonController()->compareWith(m_dir->filePath(QStringLiteral("preise-2023-01.txt")));
    // Compared with its neighbour while the older list is being read: the two commands have to
    // share one state.
    QCOMPARE(command->isEnabled(), form.CompareWithOlder->isEnabled());
    QTRY_VERIFY(!form.comparisonController()->reading());
    QVERIFY(command->isEnabled());
}

void HistoryWindowTest::dialogChoosesSeveralListsInTheShownListsFolder()
{
    QVERIFY(loadShown());
    QString title;
    // Starts with a mode the test does not expect, so a dialog that was never seen cannot pass for
    // the right one.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString folder;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        // The values are copied out and compared after the dialog has closed. A failing check in
        // here would leave only the callback, with the dialog still open.
        title = dialog->windowTitle();
        mode = dialog->fileMode();
        folder = dialog->directory().absolutePath();
        dialog->reject();
    });
    m_form->HistoryFromOlder->trigger();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(title, QStringLiteral("Ältere Preislisten für den Verlauf wählen"));
    QCOMPARE(mode, QFileDialog::ExistingFiles);
    // Both sides are made absolute through QDir, so that a different spelling of the separators
    // does not count as a different folder.
    QCOMPARE(folder, QDir(m_dir->path()).absolutePath());
    // Cancelled: nothing changes.
    QVERIFY(!m_history->reading());
    QVERIFY(!m_bar->isVisible());
    QVERIFY(!m_dock->isVisible());
}

void HistoryWindowTest::barTellsWhatWasReadAndWhatNot_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tipLines");
    QTest::addColumn<bool>("chart");

    // Three lists are chosen and two can be read. With the shown list that makes three in the
    // history, and the third chosen one is named with its reason in the tip.
    QTest::newRow("two older lists and one without articles")
        << QStringList{"preise-2024-01.txt", "leer.txt", "preise-2023-01.txt"}
        << "Verlauf über 3 Listen. 1 Liste konnte nicht gelesen werden: leer.txt"
        << QStringList{"Verlauf über 3 Listen.", "leer.txt: enthält keinen Artikel"} << true;
    // The shown list is part of its own history already: choosing it again must give two lists,
    // not three.
    QTest::newRow("the shown list chosen besides, not counted twice")
        << QStringList{ShownName, "preise-2023-01.txt"} << "Verlauf über 2 Listen."
        << QStringList{"Verlauf über 2 Listen."} << true;
    // With no older list left there is nothing to compare, so the dock stays hidden. The bar stays
    // visible, as it has to say why.
    QTest::newRow("no list left")
        << QStringList{"leer.txt", "leer-2.txt"}
        << "Keine ältere Liste konnte gelesen werden. 2 Listen konnten nicht gelesen werden: leer.txt, leer-2.txt"
        << QStringList{"Keine ältere Liste konnte gelesen werden.", "leer.txt: enthält keinen Artikel",
                       "leer-2.txt: enthält keinen Artikel"}
        << false;
}

// Checks the bar twice: during the reading, which the held result keeps from ending, and after the
// release. The grid's rows must be the shown list's at the end, whatever was read.
void HistoryWindowTest::barTellsWhatWasReadAndWhatNot()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, text);
    QFETCH(QStringList, tipLines);
    QFETCH(bool, chart);
    QVERIFY(loadShown());

    // The result is held until the window has shown the reading's progress.
    pricelist::ResultHold::hold();
    QVERIFY(readHistory(chosen, false));
    QVERIFY(m_form->working());
    QVERIFY(m_bar->isVisible());
    QVERIFY(!m_dock->isVisible());
    // For three chosen lists the pattern is "Liste [1-3] von 3". Which of them is being read at
    // this moment depends on timing, so any of the numbers passes. The bracket takes a single
    // digit, so a row must not choose more than nine lists.
    QVERIFY2(QRegularExpression(QStringLiteral("^Verlauf: Liste [1-%1] von %1 wird gelesen …$").arg(chosen.size()))
                 .match(barText())
                 .hasMatch(),
             qPrintable(barText()));
    pricelist::ResultHold::release();
    QTRY_VERIFY(!m_form->working());

    QCOMPARE(barText(), text);
    QTextDocument tip;
    // The tip is HTML. It is rendered to plain text, and both kinds of line break are made the
    // same before splitting, so the test compares lines and does not depend on the markup.
    tip.setHtml(barTip());
    QCOMPARE(tip.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).split(QLatin1Char('\n')), tipLines);
    QVERIFY(m_bar->isVisible());
    QCOMPARE(m_dock->isVisible(), chart);
    QCOMPARE(m_history->showing(), chart);
    QCOMPARE(firstColumn(), (QStringList{"Schraube", "Dübel 8 mm"}));
}

void HistoryWindowTest::chartFollowsTheCurrentArticle()
{
    QVERIFY(loadShown());
    // The newer list is named first. The chart must put the lists in order of their dates all the
    // same, beginning with 01.2023.
    QVERIFY(readHistory({"preise-2024-01.txt", "preise-2023-01.txt"}));
    QVERIFY(m_dock->isVisible());
    QCOMPARE(m_dock->windowTitle(), QStringLiteral("Preisverlauf"));
    QCOMPARE(m_form->dockWidgetArea(m_dock), Qt::BottomDockWidgetArea);
    QVERIFY(m_dock->features() & QDockWidget::DockWidgetMovable);

    // currentGridRow() counts the caption row as 0, so the first article is 1. makeRowCurrent()
    // takes the row without the captions: makeRowCurrent(1) below is the second article.
    QCOMPARE(m_form->StringGrid1->currentGridRow(), 1);
    QCOMPARE(m_chart->accessibleName(), QStringLiteral("Schraube (1)"));
    // The second part gives the sales prices, and the list of 01.2024 has none for this article,
    // hence "fehlt". The Dübel has no sales price in any list, so its text below has no VK part at
    // all.
    QCOMPARE(m_chart->accessibleDescription(),
             QStringLiteral("01.2023: 4,95 €; 01.2024: 5,10 €; 01.2025: 5,49 €. VK: "
                            "01.2023: 7,50 €; 01.2024: fehlt; 01.2025: 7,95 €"));

    // The next row, at once: a price that is no amount is given as written, its € too.
    m_form->StringGrid1->makeRowCurrent(1);
    QCOMPARE(m_chart->accessibleName(), QStringLiteral("Dübel 8 mm (2)"));
    QCOMPARE(m_chart->accessibleDescription(),
             QStringLiteral("01.2023: ab 2 € netto; 01.2024: 2,10 €; 01.2025: 2,20 €"));
}

void HistoryWindowTest::stoppingWhileReadingLeavesTheGrid_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Escape in the bar") << true;
    QTest::newRow("close button") << false;
}

void HistoryWindowTest::stoppingWhileReadingLeavesTheGrid()
{
    QFETCH(bool, byEscape);
    QVERIFY(loadShown());
    QByteArray longList;
    // Fifty thousand articles make the first list long to read, so that the stop meets real work
    // in addition to the held result.
    for (int i = 0; i < 50000; ++i)
        longList += "Teil,T" + QByteArray::number(i) + ",,,,,,,1\\,00,,\n";
    write(longList, QStringLiteral("preise-2022-01.txt"));

    // Held, the reading cannot have ended before the key comes.
    pricelist::ResultHold::hold();
    QVERIFY(readHistory({"preise-2022-01.txt", "preise-2023-01.txt"}, false));
    if (byEscape) {
        // The focus goes into the bar first, as for a user who presses Escape there.
        barCloseButton()->setFocus();
        QTest::keyClick(barCloseButton(), Qt::Key_Escape);
    } else {
        barCloseButton()->click();
    }
    // Checked without running the event loop: the stop has to take effect inside the key press or
    // click itself.
    QVERIFY(!m_history->reading());
    QVERIFY(!m_bar->isVisible());
    // The held result is let go after the stop. A history that was given up must not appear on
    // account of it.
    pricelist::ResultHold::release();
    QVERIFY(!m_history->showing());
    QVERIFY(!m_bar->isVisible());
    QVERIFY(!m_dock->isVisible());
    QCOMPARE(firstColumn(), (QStringList{"Schraube", "Dübel 8 mm"}));
    // The six columns of the list itself. Eight would mean that the history's two had been added.
    QCOMPARE(m_form->StringGrid1->model()->columnCount(), 6);
    QVERIFY(m_form->HistoryFromOlder->isEnabled());
}

void HistoryWindowTest::endingTheHistory_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the dock's close button") << "dock";
    QTest::newRow("Escape in the bar") << "escape";
    QTest::newRow("a new list loads") << "load";
    QTest::newRow("a new history") << "again";
}

// Each way ends a history that is fully shown, and afterwards dock, bar and chart must all be
// empty or hidden. A new history is the exception: it replaces the old one and stays on view, so
// that case checks its own result and returns early.
void HistoryWindowTest::endingTheHistory()
{
    QFETCH(QString, how);
    QVERIFY(loadShown());
    QVERIFY(readHistory({"preise-2023-01.txt"}));
    QVERIFY(m_history->showing());
    QVERIFY(m_dock->isVisible());

    if (how == QLatin1String("dock")) {
        m_dock->close();
    } else if (how == QLatin1String("escape")) {
        barCloseButton()->setFocus();
        QTest::keyClick(barCloseButton(), Qt::Key_Escape);
    } else if (how == QLatin1String("load")) {
        QVERIFY(loadShown(QStringLiteral("preise-2024-01.txt")));
    } else {
        QVERIFY(readHistory({"preise-2024-01.txt", "preise-2023-01.txt"}));
        QCOMPARE(barText(), QStringLiteral("Verlauf über 3 Listen."));
        // Two older lists and the shown one. Lists kept from the replaced history would make the
        // number larger.
        QCOMPARE(m_history->history()->lists().size(), std::size_t(3));
        QVERIFY(m_dock->isVisible());
        return;
    }
    QVERIFY(!m_history->showing());
    QVERIFY(!m_dock->isVisible());
    QVERIFY(!m_bar->isVisible());
    // The hidden chart must not keep the last article, which a screen reader could still find
    // there.
    QCOMPARE(m_chart->accessibleName(), QStringLiteral("Kein Artikel gewählt"));
}

// A comparison's gone articles follow the list's rows in the grid; the list lacks them, and
// their older rows must not count as its own. The grid's rows change as a comparison ends,
// which a reading at work must not see.
void HistoryWindowTest::columnsShowTheTrendAndTheChangeSince()
{
    QVERIFY(loadShown());
    QVERIFY(readHistory({"preise-2023-01.txt", "preise-2024-01.txt"}));
    QAbstractItemModel *model = m_form->StringGrid1->model();
    // The list's six columns and two added ones: 6 holds the line, 7 the change since the oldest
    // list, whose date is in the caption.
    QCOMPARE(model->columnCount(), 8);
    QCOMPARE(model->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Verlauf"));
    QCOMPARE(model->headerData(7, Qt::Horizontal).toString(), QStringLiteral("seit 01.2023"));
    // Schraube from 4,95 in 2023; the Dübel's 2023 price is no amount, so from 2,10 in 2024.
    const auto since = [model](int row) { return model->index(row, 7).data().toString(); };
    // From 4,95 to 5,49 is 0,54, and 0,54 / 4,95 = 0,109. For the Dübel 0,10 / 2,10 = 0,048,
    // counted from the first list that gives an amount.
    QCOMPARE(since(0), QStringLiteral("+10,9 %"));
    QCOMPARE(since(1), QStringLiteral("+4,8 %"));
    // The cell is a picture and has no display text. Its amounts are given through the tooltip and
    // accessible text roles, which are checked next.
    QCOMPARE(model->index(0, 6).data().toString(), QString());
    // The line's amounts, for the eye in a tooltip and for a screen reader.
    QCOMPARE(model->index(0, 6).data(Qt::ToolTipRole).toString(), QStringLiteral("4,95 → 5,10 → 5,49"));
    QCOMPARE(model->index(1, 6).data(Qt::AccessibleTextRole).toString(), QStringLiteral("2,10 → 2,20"));

    // Both sort by the change since, the least first.
    for (const int column : {7, 6}) {
        // The first call puts +4,8 % before +10,9 %, and the second call for the same column turns
        // the order round. That second order is also the list's own, so both columns begin from
        // the same rows.
        m_form->rowOrder()->sortByColumn(column);
        QTRY_COMPARE(firstColumn(), (QStringList{"Dübel 8 mm", "Schraube"}));
        m_form->rowOrder()->sortByColumn(column);
        QTRY_COMPARE(firstColumn(), (QStringList{"Schraube", "Dübel 8 mm"}));
    }

    // The copy has "seit" as shown; "Verlauf" is a picture and stays behind.
    m_form->activateWindow();
    m_form->StringGrid1->setFocus();
    QTRY_VERIFY(m_form->StringGrid1->hasFocus());
    QTest::keyClick(m_form->StringGrid1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_form->StringGrid1, Qt::Key_C, Qt::ControlModifier);
    // Seven of the eight columns, tab-separated with the captions first. Empty cells keep their
    // tabs, so the columns still line up where the text is pasted. The space after each € belongs
    // to the expected cell text.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Bezeichnung\tNummer\tBeschreibung\tHinweis\tPreis\tBrutto\tseit 01.2023\n"
                                "Schraube\t1\tStahl\t\t5,49 € \t7,95 € \t+10,9 %\n"
                                "Dübel 8 mm\t2\tNylon\t\t2,20 € \t\t+4,8 %\n"));

    // The find looks in "seit" as in the list's own columns.
    m_form->StringGrid1->makeRowCurrent(0);
    // The current row is the first article, so the find has to move to reach its hit.
    QCOMPARE(m_form->StringGrid1->currentGridRow(), 1);
    QTest::keyClick(m_form->StringGrid1, Qt::Key_F, Qt::ControlModifier);
    auto *findEdit = m_form->FindBar1->findChild<QLineEdit *>(QStringLiteral("FindEdit"));
    QTRY_VERIFY(findEdit->hasFocus());
    // This text occurs in one cell of the whole grid, the Dübel's change, so landing on row 2
    // proves that the added column was searched.
    QTest::keyClicks(findEdit, QStringLiteral("+4,8"));
    QTRY_COMPARE(m_form->StringGrid1->currentGridRow(), 2);
}

// Comparison and history use the same two places after the list's columns, so starting one has to
// end the other. The test goes from comparison to history and back, then ends a comparison while a
// history is being read.
void HistoryWindowTest::historyAndComparisonTakeTurnsInTheAddedColumns()
{
    QVERIFY(loadShown());
    ComparisonController *comparison = m_form->comparisonController();
    QWidget *comparisonBar = m_form->ComparisonBar1;
    // An article the shown list lacks. The comparison shows it as a third row, whereas the history
    // must not, although it reads the same file.
    const QByteArray gone = "Alter Artikel,9,Messing,,,,,,3\\,00,,\n";
    comparison->compareWith(write(OlderArticles2023 + gone, QStringLiteral("alt.txt")));
    QTRY_VERIFY(comparison->comparing());
    QCOMPARE(firstColumn(), (QStringList{"Schraube", "Dübel 8 mm", "Alter Artikel"}));

    // The history takes the comparison's two places: the comparison ends, its gone article
    // and its bar with it.
    QVERIFY(readHistory({"alt.txt", "preise-2024-01.txt"}));
    QVERIFY(!comparison->comparing());
    QVERIFY(!comparisonBar->isVisible());
    QVERIFY(m_dock->isVisible());
    QCOMPARE(firstColumn(), (QStringList{"Schraube", "Dübel 8 mm"}));
    QCOMPARE(m_form->StringGrid1->model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Verlauf"));
    m_form->StringGrid1->makeRowCurrent(0);
    QCOMPARE(m_chart->accessibleName(), QStringLiteral("Schraube (1)"));

    // A comparison takes them back: the history ends, its dock and bar with it.
    comparison->compareWith(m_dir->filePath(QStringLiteral("alt.txt")));
    QTRY_VERIFY(comparison->comparing());
    QVERIFY(!m_history->showing());
    QVERIFY(!m_dock->isVisible());
    QVERIFY(!m_bar->isVisible());
    // The comparison's caption is back where "seit" stood, which shows that the column was
    // replaced and not added beside it.
    QCOMPARE(m_form->StringGrid1->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Änderung"));

    // The comparison ends under a reading: the reading stops, and the grid is the list's.
    pricelist::ResultHold::hold();
    // Begun while the comparison still has its extra row in the grid. The hold keeps the reading
    // at work until close() is called. It is not released in this test: cleanup() does that.
    QVERIFY(readHistory({"preise-2023-01.txt"}, false));
    comparison->close();
    QVERIFY(!comparison->comparing());
    QVERIFY(!m_history->reading());
    QVERIFY(!m_bar->isVisible());
    QCOMPARE(firstColumn(), (QStringList{"Schraube", "Dübel 8 mm"}));
    QCOMPARE(m_form->StringGrid1->model()->columnCount(), 6);
}

// Paints the first page into an image and looks for the line's colour in the trend column. The
// painting happens while the preview is open, since the pages are taken from it.
void HistoryWindowTest::printedPagesDrawTheTrend()
{
    QVERIFY(loadShown());
    QVERIFY(readHistory({"preise-2023-01.txt", "preise-2024-01.txt"}));
    int columns = 0;
    QImage page;
    int trendLeft = 0;
    int trendRight = 0;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *preview = qobject_cast<PrintPreviewDialog *>(modal);
        if (!preview)
            return;
        const PricePagePainter &pages = preview->pages();
        columns = int(pages.columnWidths().size());
        // A tenth of the painter's units: 120 dots an inch.
        constexpr qreal Scale = 0.1;
        page = QImage((QSizeF(pages.printableRect().size()) * Scale).toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.scale(Scale, Scale);
        pages.paintPage(painter, 0);
        painter.end();
        // The left edge of "Verlauf" is the sum of the six column widths before it, still in the
        // painter's units.
        for (int column = 0; column < 6; ++column)
            trendLeft += pages.columnWidths()[std::size_t(column)];
        // The right edge has to be computed before the next line scales trendLeft to image pixels.
        // In the other order the scale would be applied twice to the left part.
        trendRight = int((trendLeft + pages.columnWidths()[6]) * Scale);
        trendLeft = int(trendLeft * Scale);
        preview->reject();
    });
    m_form->PrintPreview->trigger();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(columns, 8);
    // Both articles' Einkaufspreis rose since 2023: red lines in "Verlauf", where no text is.
    int risePixels = 0;
    // Counts pure red alone. Smoothed edge pixels are mixed with white and do not count, so more
    // than ten hits mean a line was drawn and not a stray dot.
    for (int y = 0; y < page.height(); ++y)
        for (int x = trendLeft; x < trendRight; ++x)
            risePixels += page.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
    QVERIFY2(risePixels > 10, qPrintable(QString::number(risePixels)));
}

// The test has its own main because the window needs the program's application class and set-up.
// The test object is declared after the application and so is destroyed before it.
int main(int argc, char *argv[])
{
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    HistoryWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HistoryWindowTest.moc"
