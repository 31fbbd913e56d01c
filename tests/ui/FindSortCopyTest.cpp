// Find, filter, sort, copy and drop, through the main window's own menu, keys, find bar and
// captions, as a user works with a long list.

#include "Application.h"
#include "FindBar.h"
#include "FindController.h"
#include "RowOrderController.h"
#include "ModalAnswerer.h"
#include "PriceGridModel.h"
#include "Unit1.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Every list here has the same captions; `articles` is the rest of the file.
const QByteArray Captions = "Bezeichnung,Nummer,Beschreibung,Hinweis,,,,,Preis,Brutto,\n";
// The copied text carries the six shown columns alone, so the four empty captions between Hinweis
// and Preis in the file's first line have no place here.
const QString CopiedCaptions = QStringLiteral("Bezeichnung\tNummer\tBeschreibung\tHinweis\tPreis\tBrutto\n");

// Writes the captions and the given lines into the test's folder and returns the path, or an empty
// string when the file cannot be opened. A second list under the same name replaces the first, so
// tests that need two lists at once give each its own name.
QString writeList(const QTemporaryDir &dir, const QByteArray &articles, const QString &name = "liste.txt")
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(Captions + articles);
    return file.fileName();
}

// A list long enough that a load is still running when a test steps in.
QByteArray numberedArticles(int count, const QByteArray &name = "Artikel ")
{
    // Article i reads "Artikel i", "N-i", "Text" and two prices whose commas are escaped. Since
    // the number stands in the name and in the article number, tests can work out how many rows
    // hold a given run of digits: below 3000, "artikel 29" is in 29, 290 to 299 and 2900 to 2999,
    // which makes 111.
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += name + QByteArray::number(i) + ",N-" + QByteArray::number(i) + ",Text,,,,,,1\\,00,2\\,00,\n";
    return bytes;
}

// A list too long to be sorted at the click, whose names are in no order: "Teil k" for a
// shuffled k in 0 ... count - 1, the article number in file order.
QByteArray shuffledArticles(int count)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 40);
    for (int i = 0; i < count; ++i) {
        // Stepping by 7919 meets every k below count once as long as count is no multiple of 7919.
        // With 100000 rows, row 0 is "Teil 0", row 1 "Teil 7919" and the last row "Teil 92081".
        // The product is taken as long long because an int would overflow from about 271,000 rows
        // on.
        const long long k = (static_cast<long long>(i) * 7919) % count;
        bytes += "Teil " + QByteArray::number(k) + ",N-" + QByteArray::number(i) + ",,,,,,,,,\n";
    }
    return bytes;
}
// Tests rely on this length to find a sort or a copy still at work right after the command. Their
// expected first and last names are worked out from it and from the factor 7919.
constexpr int LongListRows = 100000; // 7919 is prime and no factor of it

// Records that an event of one type reached an object while `condition` held.
class EventWitness : public QObject
{
public:
    // The condition is asked when the event arrives, before the watched object handles it. A key
    // that starts some work is therefore not counted as seen during that work.
    EventWitness(QEvent::Type type, std::function<bool()> condition) : m_type(type), m_condition(std::move(condition)) { }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Counts every event of the type in `seen` and, in `seenWhile`, those that came while the
        // condition held.
        if (event->type() == m_type) {
            ++seen;
            if (m_condition())
                ++seenWhile;
        }
        // False lets the event go on to its receiver, so watching changes nothing in what the
        // window does.
        return false;
    }
    int seen = 0;
    int seenWhile = 0;

private:
    QEvent::Type m_type;
    std::function<bool()> m_condition;
};

// Windows-1252 bytes of UTF-8 text, as the fixture files hold them.
QByteArray cp1252(const char *utf8)
{
    // The euro sign needs a case of its own, as cutting U+20AC down to one byte would give 0xAC
    // instead of 0x80. The other letters used here have the same value in both: ü is U+00FC and
    // becomes the byte 0xFC.
    QByteArray bytes;
    for (const QChar c : QString::fromUtf8(utf8))
        bytes += c == QChar(0x20AC) ? char(0x80) : char(c.unicode());
    return bytes;
}

// A few articles whose texts show the matching rules.
const char *const MatchingList = "Schraube M4,A-100,Edelstahl,Packung 100,,,,,4\\,95,5\\,89,\n"
                                 "Dübel 6mm,A-102,Nylon,,,,,,,1\\,99,\n"
                                 "Café-Tisch,B-7,Holz,,,,,,120\\,00,142\\,80,\n"
                                 "Straße,C-1,Weiß,,,,,,auf Anfrage,,\n";

// Types text the way a keyboard does, a key event a character, whatever the character.
void typeText(QWidget *widget, const QString &text)
{
    // The field's text changes once per character, so a search sees each beginning of the word as
    // a text of its own. Tests that want a single change call insert() on the field instead.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// Drives one main window through its menu, keys, captions and find bar. Qt Test runs the private
// slots in the order they are declared, takes the rows of a test from the slot of the same name
// ending in _data, and calls init() before and cleanup() after every row, so no row sees the
// window or the files of another.
class FindSortCopyTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editMenuSitsBetweenDateiAndInfo();
    void accessKeysReachTheEditMenu();
    void matchingRules_data();
    void matchingRules();
    void stepsWrapBothWays_data();
    void stepsWrapBothWays();
    void typingFindsFromTheCurrentRow_data();
    void typingFindsFromTheCurrentRow();
    void countOfANewTextIsRightHoweverItIsSliced_data();
    void countOfANewTextIsRightHoweverItIsSliced();
    void filterTakesANewTextsRowsInOneStep();
    void emptyFieldSelectsNothingNew();
    void noMatchTintsTheField();
    void ctrlFInTheOpenBarSelectsItsText();
    void filterShowsOnlyMatchesAndKeepsTheArticle();
    void escapeEndsFilterAndMarksKeepsArticle();
    void stepsWorkWhileTheBarIsHidden();
    void sortOrders_data();
    void sortOrders();
    void sortKeepsTheCurrentArticleInView();
    void copiedText_data();
    void copiedText();
    void selectAllAndCopyTakeEveryShownRow();
    void marksArePaintedBehindExactlyTheMatch();
    void drops_data();
    void drops();
    void dropDuringALoadTakesOver();
    void duringALoadFindAndCopyWorkSortAndFilterWait();
    void newLoadStartsInFileOrderWithTheFilterOff();
    void modelStaysConsistentThroughLoadSortFilterAndNewerLoad();
    void quickCaptionClicksEachCount_data();
    void quickCaptionClicksEachCount();
    void captionClickDuringALoad_data();
    void captionClickDuringALoad();
    void eventsRunWhileALongSortIsAtWork();
    void eventsRunWhileALongCopyIsAtWork();
    void clickOrLoadDuringASortEndsInTheRightOrder_data();
    void clickOrLoadDuringASortEndsInTheRightOrder();
    void modelStaysConsistentThroughASortFinishedElsewhere();
    void listWithoutArticlesCopiesNoEmptyRow_data();
    void listWithoutArticlesCopiesNoEmptyRow();
    void countWithoutACurrentMatchSaysHowMany_data();
    void countWithoutACurrentMatchSaysHowMany();
    void countFollowsTheRowsOfALoad();

private:
    // Gives false when the closing message of the load was not answered; callers wrap it in
    // QVERIFY, since what follows needs the rows.
    bool load(const QByteArray &articles);
    void openFind(const QString &text);
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void clickCaption(int column);
    QString currentArticle() const;
    QStringList shownColumn(int column) const;
    void selectShownRows(int first, int last);

    // init() makes a new window and a new folder for each row, and cleanup() destroys the window
    // first, then the folder holding the lists it read.
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The bar's parts are found by object name. A part renamed in the bar gives a null pointer
    // here, which the tests use without a check.
    QLineEdit *findEdit() const { return m_bar->findChild<QLineEdit *>(QStringLiteral("FindEdit")); }
    QCheckBox *onlyMatchesBox() const { return m_bar->findChild<QCheckBox *>(QStringLiteral("OnlyMatchesBox")); }
    QLabel *resultLabel() const { return m_bar->findChild<QLabel *>(QStringLiteral("ResultLabel")); }

    // Both pointers are borrowed from the window made in init() and are dangling once cleanup()
    // has destroyed it.
    FindBar *m_bar = nullptr;
    PriceGridView *m_grid = nullptr;
};

// Builds the window and waits until it is on screen and active, because the tests send keys to the
// focused widget and check focus, which needs an active window.
void FindSortCopyTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_form = std::make_unique<TForm1>();
    // The program's global pointer must name this window while it lives; cleanup() clears it
    // before the window is destroyed, so it does not point at a dead one.
    Form1 = m_form.get();
    // Both pacing times are zero by default in these tests. Tests with very long lists put back an
    // ordinary LoadPacing before they load.
    m_form->setLoadPacing({std::chrono::microseconds(0), std::chrono::microseconds(0)});
    m_bar = m_form->FindBar1;
    m_grid = m_form->StringGrid1;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void FindSortCopyTest::cleanup()
{
    Form1 = nullptr;
    m_form.reset();
    m_dir.reset();
    // Fails when a modal dialog is still open after the window has gone, since it would take the
    // input of the next test.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
}

// Writes the articles to the default file name, loads them through the window and waits for the
// closing message. A second call in the same test replaces the file and the list shown.
bool FindSortCopyTest::load(const QByteArray &articles)
{
    const QString path = writeList(*m_dir, articles);
    if (!loadThroughWindow(*m_form, path).answered)
        return false;
    // Narrow columns, so that every caption can be clicked in the small window.
    for (int column = 0; column < 6; ++column)
        m_grid->setColumnWidth(column, 60);
    return true;
}

// Sends a key to whatever has the focus, as a keyboard does, so the same shortcut can mean one
// thing in the grid and another in the find field. With nothing focused the window itself gets it.
void FindSortCopyTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    m_form->activateWindow();
    // A failed check in a helper leaves the helper alone: the test is marked as failed, but its
    // next lines still run.
    QTRY_VERIFY(QApplication::activeWindow() == m_form.get());
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : m_form.get(), key, modifiers);
}

// Opens the bar by its shortcut and types the text key by key; by the last key the search has gone
// through each shorter beginning of it.
void FindSortCopyTest::openFind(const QString &text)
{
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(m_bar->isVisible());
    QVERIFY(findEdit()->hasFocus());
    typeText(findEdit(), text);
}

// Clicks the middle of a caption. The place is relative to the visible part of the header, so the
// column has to be in view: with columns 60 wide and nothing scrolled, column 2 is clicked at 120
// + 30 = 150.
void FindSortCopyTest::clickCaption(int column)
{
    QHeaderView *captions = m_grid->horizontalHeader();
    const QPoint at(captions->sectionViewportPosition(column) + captions->sectionSize(column) / 2, captions->height() / 2);
    QTest::mouseClick(captions->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Names the article of the current row by its first cell, whichever column is current, or gives an
// empty string when there is no current row. Tests compare names rather than row numbers because
// sorting and filtering move rows.
QString FindSortCopyTest::currentArticle() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? m_grid->model()->index(current.row(), 0).data().toString() : QString();
}

// Reads a column through the model, so the texts come in the order on screen, with filtered rows
// left out.
QStringList FindSortCopyTest::shownColumn(int column) const
{
    QStringList texts;
    for (int row = 0; row < m_grid->model()->rowCount(); ++row)
        texts << m_grid->model()->index(row, column).data().toString();
    return texts;
}

void FindSortCopyTest::selectShownRows(int first, int last)
{
    // Both row numbers are places on screen and both are included.
    QAbstractItemModel *model = m_grid->model();
    // Making a row current can change the selection by itself, so the range is selected afterwards
    // and replaces whatever that step selected. The range spans columns 0 to 5, which makes whole
    // rows.
    m_grid->setCurrentIndex(model->index(first, 0));
    m_grid->selectionModel()->select(QItemSelection(model->index(first, 0), model->index(last, 5)),
                                     QItemSelectionModel::ClearAndSelect);
}

// Compares the menu with a list written out here: its place in the menu bar, the order of its
// commands and, for each command, caption, shortcut and icons. Adding or moving a command means
// changing this list too.
void FindSortCopyTest::editMenuSitsBetweenDateiAndInfo()
{
    TForm1 &form = *m_form;
    QList<QMenu *> menus;
    // An entry without a menu would add a null pointer to the list and fail the comparison.
    for (QAction *entry : form.MainMenu1->actions())
        menus << entry->menu();
    QCOMPARE(menus, (QList<QMenu *>{form.Datei1, form.Bearbeiten1, form.Info1}));
    QCOMPARE(form.Bearbeiten1->title(), QStringLiteral("&Bearbeiten"));

    struct Command
    {
        QAction *action;
        QString caption;
        QKeySequence shortcut;
        // The middle part of the image's resource name, completed below to the normal and the
        // doubled size.
        QString glyph;
    };
    const QList<Command> commands = {
        {form.Find, QStringLiteral("&Suchen..."), QKeySequence(Qt::CTRL | Qt::Key_F), "find"},
        {form.FindNext, QStringLiteral("&Weitersuchen"), QKeySequence(Qt::Key_F3), "find-next"},
        {form.FindPrevious, QStringLiteral("&Rückwärts suchen"), QKeySequence(Qt::SHIFT | Qt::Key_F3), "find-previous"},
        {form.Copy, QStringLiteral("&Kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy"},
        {form.SelectAll, QStringLiteral("&Alles auswählen"), QKeySequence(Qt::CTRL | Qt::Key_A), "select-all"},
    };
    QList<QAction *> items;
    // Separators are left out, so they may be moved without touching this test.
    for (QAction *item : form.Bearbeiten1->actions())
        if (!item->isSeparator())
            items << item;
    // Comes before the loop because it leaves the test when the counts differ; both lists are then
    // read with the same index.
    QCOMPARE(items.size(), commands.size());
    for (qsizetype i = 0; i < commands.size(); ++i) {
        QCOMPARE(items[i], commands[i].action);
        QCOMPARE(commands[i].action->text(), commands[i].caption);
        QCOMPARE(commands[i].action->shortcut(), commands[i].shortcut);
        QVERIFY(!commands[i].action->icon().isNull());
        // Drawn at 16 pixels and at twice that for scaled screens.
        const QString glyph = QStringLiteral(":/images/glyph-%1").arg(commands[i].glyph);
        // An image that is missing from the resources loads as an empty one of size 0 by 0, so
        // this also checks that the file is there.
        QCOMPARE(QImage(glyph + ".png").size(), QSize(16, 16));
        QCOMPARE(QImage(glyph + "@2x.png").size(), QSize(32, 32));
    }

    // The bar waits below the grid until it is asked for.
    QVERIFY(!m_bar->isVisible());
    QCOMPARE(findEdit()->accessibleName(), QStringLiteral("Suchen"));
    QCOMPARE(onlyMatchesBox()->text(), QStringLiteral("Nur &Treffer zeigen"));
    // With plain text set, the label shows characters such as angle brackets as they are instead
    // of reading them as markup.
    QCOMPARE(resultLabel()->textFormat(), Qt::PlainText);
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(m_bar->isVisible());
    // The height of the grid, mapped to the window, is the first line below it. The bar's top edge
    // may lie on that line or further down, but not inside the grid.
    QVERIFY(m_bar->mapTo(m_form.get(), QPoint(0, 0)).y() > m_grid->mapTo(m_form.get(), QPoint(0, m_grid->height())).y() - 1);
}

void FindSortCopyTest::accessKeysReachTheEditMenu()
{
    // The spy is connected before the first key, so the command is counted however soon it comes.
    QSignalSpy finds(m_form->Find, &QAction::triggered);
    // Alt+B follows from the marked letter in "&Bearbeiten" and S from the one in "&Suchen...".
    // Changing either caption can break this path while the shortcuts go on working.
    press(Qt::Key_B, Qt::AltModifier);
    QTRY_VERIFY(m_form->Bearbeiten1->isVisible());
    // The open menu is a popup and takes the key itself, so it is sent there and not to the
    // window. Both effects are waited for, as they may need the event loop.
    QTest::keyClick(m_form->Bearbeiten1, Qt::Key_S);
    QTRY_COMPARE(finds.count(), 1);
    QTRY_VERIFY(m_bar->isVisible());
}

void FindSortCopyTest::matchingRules_data()
{
    // An empty `found` means that no row may match; matchingRules() then expects the bar to show
    // that as well.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("result");

    QTest::newRow("small letters without accents find Dübel") << "dubel" << "Dübel 6mm" << "Treffer 1 von 1";
    QTest::newRow("capitals with umlaut find small letters") << "DÜBEL" << "Dübel 6mm" << "Treffer 1 von 1";
    QTest::newRow("e finds é") << "cafe" << "Café-Tisch" << "Treffer 1 von 1";
    QTest::newRow("ß finds ß") << "STRAß" << "Straße" << "Treffer 1 von 1";
    QTest::newRow("ss does not find ß") << "strasse" << "" << "Kein Treffer";
    QTest::newRow("any of the six cells: the note") << "packung" << "Schraube M4" << "Treffer 1 von 1";
    QTest::newRow("prices as shown, with their euro suffix") << "1,99 €" << "Dübel 6mm" << "Treffer 1 von 1";
    // All four rows match since the suffix also follows a price that is text, such as "auf
    // Anfrage", and one price cell per row is enough: Dübel has a gross price alone.
    QTest::newRow("the euro sign is in every price cell") << "€" << "Schraube M4" << "Treffer 1 von 4";
    QTest::newRow("price text without an amount") << "anfrage" << "Straße" << "Treffer 1 von 1";
    // Here ü is typed as u followed by the combining mark U+0308, while the list holds it as a
    // single byte.
    QTest::newRow("a letter and its combining accent are one letter") << "Du\u0308bel" << "Dübel 6mm"
                                                                      << "Treffer 1 von 1";
    // The escape takes exactly four hex digits, so this is "STRA", the capital sharp s U+1E9E, and
    // then an ordinary E.
    QTest::newRow("capital sharp s finds ß") << "STRA\u1E9EE" << "Straße" << "Treffer 1 von 1";
    QTest::newRow("captions never match") << "Beschreibung" << "" << "Kein Treffer";
    QTest::newRow("a letter Windows-1252 cannot hold matches nothing") << "Dübeł" << "" << "Kein Treffer";
    QTest::newRow("a character outside Windows-1252 alone") << "→" << "" << "Kein Treffer";
}

void FindSortCopyTest::matchingRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, found);
    QFETCH(QString, result);
    QVERIFY(load(cp1252(MatchingList)));
    // The search starts at the current row, so the first row is made current to have every case
    // start from the top.
    m_grid->setCurrentIndex(m_grid->model()->index(0, 0));

    openFind(typed);
    QCOMPARE(m_bar->result(), result);
    // The same column serves both checks: the bar shows its no-match state exactly when no article
    // is expected.
    QCOMPARE(m_bar->showsNoMatch(), found.isEmpty());
    // Without a match the current article is left unchecked, because earlier letters may have
    // moved it: while "strasse" is typed, "stra" still finds Straße.
    if (!found.isEmpty()) {
        QCOMPARE(currentArticle(), found);
        // The match is selected as a single row, with nothing left selected from the matches of
        // the shorter texts.
        QCOMPARE(m_grid->selectionModel()->selectedRows().size(), 1);
    }
}

void FindSortCopyTest::stepsWrapBothWays_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("articles"); // the current article after each step
    // A step that goes past the end reports the wrap in place of the count, so those entries name
    // no position.
    QTest::addColumn<QStringList>("results");

    // "Teil" is in articles 1, 3 and 4 of five.
    QTest::newRow("F3 goes on to the next and wraps to the top")
        << QStringList{"F3", "F3", "F3"} << QStringList{"Teil 3", "Teil 4", "Teil 1"}
        << QStringList{"Treffer 2 von 3", "Treffer 3 von 3", "Suche oben fortgesetzt"};
    QTest::newRow("Shift+F3 goes back and wraps to the bottom")
        << QStringList{"Shift+F3", "Shift+F3", "Shift+F3"} << QStringList{"Teil 4", "Teil 3", "Teil 1"}
        << QStringList{"Suche unten fortgesetzt", "Treffer 2 von 3", "Treffer 1 von 3"};
    QTest::newRow("Enter and Shift+Enter in the field")
        << QStringList{"Enter", "Enter", "Shift+Enter", "Shift+Enter"}
        << QStringList{"Teil 3", "Teil 4", "Teil 3", "Teil 1"}
        << QStringList{"Treffer 2 von 3", "Treffer 3 von 3", "Treffer 2 von 3", "Treffer 1 von 3"};
    QTest::newRow("the buttons")
        << QStringList{"previous", "next", "next"} << QStringList{"Teil 4", "Teil 1", "Teil 3"}
        << QStringList{"Suche unten fortgesetzt", "Suche oben fortgesetzt", "Treffer 2 von 3"};
}

// Starts on the first match and then takes the steps one at a time, checking article, message and
// selection after each. The three lists of a row must be equally long, as one index runs through
// all of them.
void FindSortCopyTest::stepsWrapBothWays()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, articles);
    QFETCH(QStringList, results);
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\nTeil 3,3,,,,,,,,,\nTeil 4,4,,,,,,,,,\nMutter,5,,,,,,,,,\n"));

    openFind(QStringLiteral("teil"));
    QCOMPARE(currentArticle(), QStringLiteral("Teil 1"));
    QCOMPARE(m_bar->result(), QStringLiteral("Treffer 1 von 3"));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
        // The function keys go through the window's shortcuts, Enter goes straight to the field
        // and the buttons are clicked, so every way to step is held to the same results.
        if (step == "F3")
            press(Qt::Key_F3);
        else if (step == "Shift+F3")
            press(Qt::Key_F3, Qt::ShiftModifier);
        else if (step == "Enter")
            QTest::keyClick(findEdit(), Qt::Key_Return);
        else if (step == "Shift+Enter")
            QTest::keyClick(findEdit(), Qt::Key_Return, Qt::ShiftModifier);
        else if (step == "next")
            m_bar->findChild<QToolButton *>(QStringLiteral("NextButton"))->click();
        else if (step == "previous")
            m_bar->findChild<QToolButton *>(QStringLiteral("PreviousButton"))->click();
        QCOMPARE(currentArticle(), articles[i]);
        QCOMPARE(m_bar->result(), results[i]);
        // Each step replaces the selection; otherwise the rows passed through would stay selected
        // and a copy would take them all.
        QCOMPARE(m_grid->selectionModel()->selectedRows().size(), 1);
    }
}

void FindSortCopyTest::typingFindsFromTheCurrentRow_data()
{
    // Rows count from 0 on screen: 2 is Teil 3, 1 is Schraube and 4 is Mutter.
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("result");

    QTest::newRow("the current row itself when it matches") << 2 << "Teil 3" << "Treffer 2 von 3";
    QTest::newRow("the next matching row below") << 1 << "Teil 3" << "Treffer 2 von 3";
    QTest::newRow("from the top when none is below") << 4 << "Teil 1" << "Treffer 1 von 3";
}

void FindSortCopyTest::typingFindsFromTheCurrentRow()
{
    QFETCH(int, currentRow);
    QFETCH(QString, found);
    QFETCH(QString, result);
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\nTeil 3,3,,,,,,,,,\nTeil 4,4,,,,,,,,,\nMutter,5,,,,,,,,,\n"));
    m_grid->setCurrentIndex(m_grid->model()->index(currentRow, 0));

    // Typed in two parts to show that typing on does not restart from the top. From Mutter, "t"
    // and "te" match that row itself; "tei" no longer does, nothing below matches, and the search
    // goes round to Teil 1.
    openFind(QStringLiteral("t"));
    typeText(findEdit(), QStringLiteral("eil"));
    QCOMPARE(currentArticle(), found);
    QCOMPARE(m_bar->result(), result);
}

void FindSortCopyTest::countOfANewTextIsRightHoweverItIsSliced_data()
{
    QTest::addColumn<QString>("typed"); // at once, then key by key
    QTest::addColumn<QString>("more");
    // An empty `found` leaves the current article unchecked, for the text that no row holds.
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("afterF3");

    // "Artikel 7", 70 to 79, 700 to 799, 7000 to 7999 and 70000 to 79999
    QTest::newRow("a new text's count") << "artikel 7" << "" << "Artikel 7" << "Treffer 1 von 11111"
                                        << "Treffer 2 von 11111";
    // Holding "artikel 77" are 77, 770 to 779, 7700 to 7799 and 77000 to 77999: 1 + 10 + 100 +
    // 1000 = 1111.
    QTest::newRow("typing on while it is counted") << "artikel 7" << "7" << "Artikel 77" << "Treffer 1 von 1111"
                                                   << "Treffer 2 von 1111";
    // Nine backspaces remove the nine characters of "artikel 7" before the new text is typed. Only
    // the last article holds it, so the next step wraps round to the same row.
    QTest::newRow("another text while it is counted")
        << "artikel 7" << "\b\b\b\b\b\b\b\b\bN-299999" << "Artikel 299999" << "Treffer 1 von 1"
        << "Suche oben fortgesetzt";
    QTest::newRow("no row holds it") << "artikel x" << "" << "" << "Kein Treffer" << "Kein Treffer";
}

// Replaces or extends a text while the rows of the one before may still be being counted. The
// final result must belong to the last text, with nothing left over from an overtaken count.
void FindSortCopyTest::countOfANewTextIsRightHoweverItIsSliced()
{
    QFETCH(QString, typed);
    QFETCH(QString, more);
    QFETCH(QString, found);
    QFETCH(QString, result);
    QFETCH(QString, afterF3);
    // With 300000 articles the load uses the ordinary pacing instead of the zero times set in
    // init().
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(numberedArticles(300000)));

    press(Qt::Key_F, Qt::ControlModifier);
    // Put in as one change, unlike openFind(), so that the count of this text is under way when
    // the keys of `more` follow.
    findEdit()->insert(typed);
    for (const QChar c : more) {
        // A \b in the data stands for the Backspace key; everything else is typed as text.
        if (c == QLatin1Char('\b'))
            QTest::keyClick(findEdit(), Qt::Key_Backspace);
        else
            typeText(findEdit(), QString(c));
    }
    // The count may be finished in later turns of the event loop, so the result is waited for
    // rather than read at once.
    QTRY_COMPARE(m_bar->result(), result);
    if (!found.isEmpty())
        QCOMPARE(currentArticle(), found);
    press(Qt::Key_F3);
    // Once the count is complete, a step knows its position at once, so there is no waiting here.
    // With no match the message stays as it was.
    QCOMPARE(m_bar->result(), afterF3);
}

// A new text while only matches are shown is counted between events on a long list; the rows
// of the last text stay until its count is done, then the new ones come in one step.
void FindSortCopyTest::filterTakesANewTextsRowsInOneStep()
{
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(numberedArticles(300000)));
    press(Qt::Key_F, Qt::ControlModifier);
    findEdit()->insert(QStringLiteral("artikel 7"));
    onlyMatchesBox()->click();
    // The waiting ends with the first filter in place; from here on the 11111 rows of the old text
    // are on screen.
    QTRY_COMPARE(m_bar->result(), QStringLiteral("11111 von 300000 Artikeln"));

    // Takes the number of rows at every layout change. Any number other than 11111 or 11 would be
    // a half-counted filter shown to the user.
    QList<int> shownCounts;
    QAbstractItemModel *model = m_grid->model();
    // The connection is ended below as soon as the new result is there, since the lambda refers to
    // local variables.
    const auto connection = connect(model, &QAbstractItemModel::layoutChanged, this,
                                    [&] { shownCounts << model->rowCount(); });
    findEdit()->selectAll();
    findEdit()->insert(QStringLiteral("N-29999")); // pasted: one new text
    // Eleven rows hold "N-29999": article 29999 itself and 299990 to 299999.
    QTRY_COMPARE(m_bar->result(), QStringLiteral("11 von 300000 Artikeln"));
    disconnect(connection);
    QCOMPARE(model->rowCount(), 11);
    for (const int count : shownCounts)
        QVERIFY2(count == 11111 || count == 11, qPrintable(QString::number(count)));
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Artikel 29999"));
}

// Emptying the field takes away marks, message and tint but leaves the current article where the
// search had brought it.
void FindSortCopyTest::emptyFieldSelectsNothingNew()
{
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\nTeil 3,3,,,,,,,,,\n"));
    openFind(QStringLiteral("schr"));
    QCOMPARE(currentArticle(), QStringLiteral("Schraube"));
    // Selecting all first lets one Backspace empty the field in a single change, without searches
    // for "sch", "sc" and "s" in between.
    QTest::keyClick(findEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(findEdit(), Qt::Key_Backspace);
    QVERIFY(m_bar->text().isEmpty());
    QVERIFY(m_bar->result().isEmpty());
    QVERIFY(!m_bar->showsNoMatch());
    QCOMPARE(currentArticle(), QStringLiteral("Schraube"));
    QVERIFY(m_form->gridModel()->marks().empty());
}

void FindSortCopyTest::noMatchTintsTheField()
{
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\n"));
    // Kept before anything is typed, to be compared exactly once the text matches again.
    const QColor normal = findEdit()->palette().color(QPalette::Base);
    // Up to "schraube" the text matches and brings the search to that row; the x ends the match.
    // That is why the current article below is Schraube and not the first row.
    openFind(QStringLiteral("schraubex"));
    QCOMPARE(m_bar->result(), QStringLiteral("Kein Treffer"));
    QCOMPARE(currentArticle(), QStringLiteral("Schraube")); // no match moves nothing
    const QColor tinted = findEdit()->palette().color(QPalette::Base);
    QVERIFY(tinted != normal);
    // Asks for a clear red in broad bounds instead of one exact colour, so a slightly different
    // tint still passes.
    QVERIFY(tinted.red() > 200 && tinted.green() < 160 && tinted.blue() < 160);
    // The tint is painted, not only set.
    const QImage field = findEdit()->grab().toImage();
    // Looks near the right end at half height, clear of the frame and of the text, which starts on
    // the left.
    const QColor inside = field.pixelColor(field.width() - 30, field.height() / 2);
    QVERIFY2(inside.red() > 200 && inside.green() < 160, qPrintable(inside.name()));

    // Taking the x away makes the text match again; message and colour must both come back without
    // another search command.
    QTest::keyClick(findEdit(), Qt::Key_Backspace);
    QCOMPARE(m_bar->result(), QStringLiteral("Treffer 1 von 1"));
    QCOMPARE(findEdit()->palette().color(QPalette::Base), normal);
    QVERIFY(!m_bar->showsNoMatch());
}

void FindSortCopyTest::ctrlFInTheOpenBarSelectsItsText()
{
    QVERIFY(load("Teil 1,1,,,,,,,,,\n"));
    openFind(QStringLiteral("teil"));
    // The focus leaves the field first, so that the shortcut has to bring it back and not merely
    // find it there.
    m_grid->setFocus();
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(findEdit()->hasFocus());
    QCOMPARE(findEdit()->selectedText(), QStringLiteral("teil"));
}

// Follows one article through filtering, typing on, sorting and the end of the filter. While the
// current article still matches it stays current; once it does not, a matching one takes its
// place.
void FindSortCopyTest::filterShowsOnlyMatchesAndKeepsTheArticle()
{
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\nTeil 3,3,,,,,,,,,\nTeil 4,4,,,,,,,,,\nMutter,5,,,,,,,,,\n"));
    openFind(QStringLiteral("teil"));
    // One step on from Teil 1, so that the filter has to keep an article which is not simply the
    // first row.
    press(Qt::Key_F3);
    QCOMPARE(currentArticle(), QStringLiteral("Teil 3"));

    onlyMatchesBox()->click();
    // The filter is in place right after the click, as a list this short is counted at once.
    QCOMPARE(shownColumn(0), (QStringList{"Teil 1", "Teil 3", "Teil 4"}));
    QCOMPARE(m_bar->result(), QStringLiteral("3 von 5 Artikeln"));
    QCOMPARE(currentArticle(), QStringLiteral("Teil 3"));

    // Typing on filters again; the current article goes when it no longer matches.
    typeText(findEdit(), QStringLiteral(" 4"));
    // With "teil " all three rows still match and Teil 3 stays current; the 4 leaves one row,
    // which becomes current.
    QCOMPARE(shownColumn(0), QStringList{"Teil 4"});
    QCOMPARE(m_bar->result(), QStringLiteral("1 von 5 Artikeln"));
    QCOMPARE(currentArticle(), QStringLiteral("Teil 4"));
    QTest::keyClick(findEdit(), Qt::Key_Backspace);
    QTest::keyClick(findEdit(), Qt::Key_Backspace);
    QCOMPARE(shownColumn(0), (QStringList{"Teil 1", "Teil 3", "Teil 4"}));
    // Bringing back the other rows does not bring back the earlier article: Teil 4 still matches
    // and so stays current.
    QCOMPARE(currentArticle(), QStringLiteral("Teil 4"));

    // Filtered in the current order, and back.
    clickCaption(1);
    // The second click turns the order round, so the numbers run 4, 3, 1.
    clickCaption(1);
    QCOMPARE(shownColumn(0), (QStringList{"Teil 4", "Teil 3", "Teil 1"}));
    QCOMPARE(currentArticle(), QStringLiteral("Teil 4"));
    onlyMatchesBox()->click();
    // Ending the filter keeps the sort: all five rows appear by number from 5 down to 1.
    QCOMPARE(shownColumn(0), (QStringList{"Mutter", "Teil 4", "Teil 3", "Schraube", "Teil 1"}));
    QCOMPARE(currentArticle(), QStringLiteral("Teil 4"));
    QVERIFY(m_grid->viewport()->rect().contains(m_grid->visualRect(m_grid->currentIndex()).center()));
    // The position is counted in the order on screen. Teil 4 is the last match in the file but the
    // first one here.
    QCOMPARE(m_bar->result(), QStringLiteral("Treffer 1 von 3"));
}

// Closes the bar both ways it can be closed and checks that the whole list is back with the
// article found still current and in view.
void FindSortCopyTest::escapeEndsFilterAndMarksKeepsArticle()
{
    // The one matching article is put at row 250 of 300, far from the top, so the grid has to
    // scroll to show it once the filter ends.
    QByteArray articles;
    for (int i = 0; i < 300; ++i)
        articles += (i == 250 ? QByteArray("Sonderteil") : "Teil " + QByteArray::number(i)) + ",1,,,,,,,,,\n";
    QVERIFY(load(articles));
    openFind(QStringLiteral("sonder"));
    onlyMatchesBox()->click();
    QCOMPARE(m_grid->model()->rowCount(), 1);
    QVERIFY(!m_form->gridModel()->marks().empty());

    QTest::keyClick(findEdit(), Qt::Key_Escape);
    QVERIFY(!m_bar->isVisible());
    QVERIFY(!m_bar->onlyMatches());
    QCOMPARE(m_grid->model()->rowCount(), 300);
    // The focus goes back to the grid, so the next arrow key moves through the list again.
    QVERIFY(m_grid->hasFocus());
    QCOMPARE(currentArticle(), QStringLiteral("Sonderteil"));
    QCOMPARE(m_grid->currentIndex().row(), 250);
    QVERIFY(m_grid->viewport()->rect().contains(m_grid->visualRect(m_grid->currentIndex()).center()));
    QVERIFY(m_form->gridModel()->marks().empty());

    // The close button does the same.
    press(Qt::Key_F, Qt::ControlModifier);
    // The text was kept while the bar was closed: switching the filter on is enough to get the one
    // matching row again.
    onlyMatchesBox()->click();
    QCOMPARE(m_grid->model()->rowCount(), 1);
    m_bar->findChild<QToolButton *>(QStringLiteral("CloseButton"))->click();
    QVERIFY(!m_bar->isVisible());
    QCOMPARE(m_grid->model()->rowCount(), 300);
    QCOMPARE(currentArticle(), QStringLiteral("Sonderteil"));
}

// F3 asks for a text when there is none yet. With a text kept from before, it steps through the
// matches without opening the bar and without marking them.
void FindSortCopyTest::stepsWorkWhileTheBarIsHidden()
{
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\nTeil 3,3,,,,,,,,,\n"));
    // Nothing to find yet: F3 asks for the text.
    press(Qt::Key_F3);
    QVERIFY(m_bar->isVisible());
    typeText(findEdit(), QStringLiteral("teil"));
    // Teil 1 is current when the bar closes, so the steps below go to Teil 3, wrap round to Teil 1
    // and, backwards, wrap to Teil 3 again.
    QTest::keyClick(findEdit(), Qt::Key_Escape);
    QVERIFY(!m_bar->isVisible());

    press(Qt::Key_F3);
    QCOMPARE(currentArticle(), QStringLiteral("Teil 3"));
    press(Qt::Key_F3);
    QCOMPARE(currentArticle(), QStringLiteral("Teil 1"));
    press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(currentArticle(), QStringLiteral("Teil 3"));
    QVERIFY(!m_bar->isVisible());
    QVERIFY(m_form->gridModel()->marks().empty());
}

// Each row gives a list, the column to click and the first cells expected after one and after two
// clicks. The third click needs no data, as it brings back the order of the file.
void FindSortCopyTest::sortOrders_data()
{
    QTest::addColumn<QByteArray>("articles");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");  // column 0 after the first click
    QTest::addColumn<QStringList>("descending"); // ... the second

    QTest::newRow("text ignores case and accents, ä as a")
        << cp1252("Zange,,,,,,,,,,\näpfel,,,,,,,,,,\nAmpel,,,,,,,,,,\nbirne,,,,,,,,,,\n") << 0
        << QStringList{"Ampel", "äpfel", "birne", "Zange"} << QStringList{"Zange", "birne", "äpfel", "Ampel"};
    // Compared as "ss", the order runs Strasb, Strasse 1, Strasse 2, Strast: b comes before s and
    // s before t, and then the digits decide.
    QTest::newRow("ß sorts as ss")
        << cp1252("Strasse 2,,,,,,,,,,\nStraße 1,,,,,,,,,,\nStrast,,,,,,,,,,\nStrasb,,,,,,,,,,\n") << 0
        << QStringList{"Strasb", "Straße 1", "Strasse 2", "Strast"}
        << QStringList{"Strast", "Strasse 2", "Straße 1", "Strasb"};
    // M4 comes before M10 and A-9 before A-10 because the digits are compared as numbers; letter
    // by letter, the 1 would come first.
    QTest::newRow("digit runs by their number")
        << QByteArray("a,M10,,,,,,,,,\nb,M4,,,,,,,,,\nc,A-10,,,,,,,,,\nd,A-9,,,,,,,,,\n") << 1
        << QStringList{"d", "c", "b", "a"} << QStringList{"a", "b", "c", "d"};
    // Descending is more than the ascending list read backwards: that would give c, e, b, d, a.
    // Equal cells stay in file order and the empty cell stays at the end.
    QTest::newRow("ties keep file order both ways, empty cells last both ways")
        << QByteArray("a,,x,,,,,,,,\nb,,y,,,,,,,,\nc,,,,,,,,,,\nd,,x,,,,,,,,\ne,,y,,,,,,,,\n") << 2
        << QStringList{"a", "d", "b", "e", "c"} << QStringList{"b", "e", "a", "d", "c"};
    // By value this is -5, then 99,9, then 1234,50, with the dot read as a thousands mark. Texts
    // without an amount follow, Abruf before auf Anfrage, and the empty cell comes last.
    // Descending turns amounts and texts round but leaves the empty cell at the end.
    QTest::newRow("amounts by value, thousands dots, minus and the rest after them")
        << QByteArray("a,,,,,,,,1.234\\,50,,\nb,,,,,,,,auf Anfrage,,\nc,,,,,,,,-5,,\nd,,,,,,,,99\\,9,,\n"
                      "e,,,,,,,,,,\nf,,,,,,,,Abruf,,\n")
        << 4 << QStringList{"c", "d", "a", "f", "b", "e"} << QStringList{"b", "f", "a", "d", "c", "e"};
    QTest::newRow("second price column alike") << QByteArray("a,,,,,,,,,10,\nb,,,,,,,,,9,\nc,,,,,,,,,10,\n") << 5
                                               << QStringList{"b", "a", "c"} << QStringList{"a", "c", "b"};
}

// Three clicks on a caption go from ascending to descending and back to file order, with the sort
// indicator following each time.
void FindSortCopyTest::sortOrders()
{
    QFETCH(QByteArray, articles);
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    QFETCH(QStringList, descending);
    QVERIFY(load(articles));
    // Taken from the grid before the first click, so the third click is compared with what was
    // really shown.
    const QStringList fileOrder = shownColumn(0);
    QHeaderView *captions = m_grid->horizontalHeader();

    // Lists as short as these are sorted within the click, so the rows can be read straight
    // afterwards. Long lists need the waiting seen in eventsRunWhileALongSortIsAtWork().
    clickCaption(column);
    QCOMPARE(shownColumn(0), ascending);
    QVERIFY(captions->isSortIndicatorShown());
    QCOMPARE(captions->sortIndicatorSection(), column);
    QCOMPARE(captions->sortIndicatorOrder(), Qt::AscendingOrder);

    clickCaption(column);
    QCOMPARE(shownColumn(0), descending);
    QVERIFY(captions->isSortIndicatorShown());
    QCOMPARE(captions->sortIndicatorOrder(), Qt::DescendingOrder);

    clickCaption(column);
    QCOMPARE(shownColumn(0), fileOrder);
    QVERIFY(!captions->isSortIndicatorShown());

    // Another column starts again with ascending.
    clickCaption(column);
    // Picks a column other than the one under test: column 1 when that is column 0, otherwise
    // column 0.
    clickCaption(column == 0 ? 1 : 0);
    QCOMPARE(captions->sortIndicatorSection(), column == 0 ? 1 : 0);
    QCOMPARE(captions->sortIndicatorOrder(), Qt::AscendingOrder);
}

void FindSortCopyTest::sortKeepsTheCurrentArticleInView()
{
    QByteArray articles;
    // The numbers fall as the rows go on, so sorting by number turns the list round: Teil 7, with
    // number 993, goes from row 7 to row 492.
    for (int i = 0; i < 500; ++i)
        articles += "Teil " + QByteArray::number(i) + "," + QByteArray::number(1000 - i) + ",,,,,,,,,\n";
    QVERIFY(load(articles));
    // A row near the top is chosen because the first click takes it almost to the end, well out of
    // the rows visible before.
    m_grid->setCurrentIndex(m_grid->model()->index(7, 0));
    for (int click = 0; click < 3; ++click) {
        clickCaption(1);
        QCOMPARE(currentArticle(), QStringLiteral("Teil 7"));
        // The selection must move along with the current row; staying on the old row number, it
        // would mark a different article.
        QVERIFY(m_grid->selectionModel()->isRowSelected(m_grid->currentIndex().row(), {}));
        QVERIFY(m_grid->viewport()->rect().contains(m_grid->visualRect(m_grid->currentIndex()).center()));
    }
    // After the third click the list is in file order again, and the article is back in its row.
    QCOMPARE(m_grid->currentIndex().row(), 7);
}

void FindSortCopyTest::copiedText_data()
{
    // The clicks go to the number column: none leaves the file order, two sort it descending.
    // `first` and `last` are rows on screen after sorting and filtering.
    QTest::addColumn<int>("sortClicks"); // on the number column
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("copied"); // without the captions' line

    // Every row has six cells and so five tabs, with nothing between two of them for an empty
    // cell. Prices carry their euro suffix as shown.
    QTest::newRow("a selection in file order") << 0 << "" << 1 << 2
                                               << "Mutter M4\t2\tStahl verzinkt\t\t0,10 € \t\nDübel\t3\tNylon\t\t\t1,99 € \n";
    // The note holds a tab followed by a space. The tab turns into a space as well, hence two in a
    // row; left as it was, it would shift the cells behind it in a spreadsheet.
    QTest::newRow("one row, tab and line break in a cell become spaces")
        << 0 << "" << 3 << 3 << "Kabel 3 m\t4\tWeiß\tRolle  frei\t\t\n";
    // Sorted descending, the numbers run 4, 3, 2, 1, so the first two rows are Kabel and Dübel.
    QTest::newRow("sorted descending, in the shown order")
        << 2 << "" << 0 << 1 << "Kabel 3 m\t4\tWeiß\tRolle  frei\t\t\nDübel\t3\tNylon\t\t\t1,99 € \n";
    // An m, in either case, is in every row but Dübel, which leaves three rows.
    QTest::newRow("filtered") << 0 << "m" << 0 << 2
                              << "Schraube M4\t1\tEdelstahl\t\t4,95 € \t5,89 € \nMutter M4\t2\tStahl verzinkt\t\t0,10 € \t\n"
                                 "Kabel 3 m\t4\tWeiß\tRolle  frei\t\t\n";
}

// Brings the grid into the order and filter of the row, selects a range and compares the clipboard
// with the captions' line plus the expected rows.
void FindSortCopyTest::copiedText()
{
    QFETCH(int, sortClicks);
    QFETCH(QString, filter);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, copied);
    QVERIFY(load(cp1252("Schraube M4,1,Edelstahl,,,,,,4\\,95,5\\,89,\n"
                        "Mutter M4,2,Stahl verzinkt,,,,,,0\\,10,,\n"
                        "Dübel,3,Nylon,,,,,,,1\\,99,\n"
                        "Kabel 3 m,4,Weiß,Rolle\t frei,,,,,,,\n")));
    for (int click = 0; click < sortClicks; ++click)
        clickCaption(1);
    if (!filter.isEmpty()) {
        openFind(filter);
        onlyMatchesBox()->click();
        // The focus goes back to the grid, since in the find field the same shortcut would copy
        // the field's own text.
        m_grid->setFocus();
    }
    // Emptied first, so that a copy which does nothing cannot pass with text left by an earlier
    // row.
    QGuiApplication::clipboard()->clear();
    selectShownRows(first, last);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), CopiedCaptions + copied);
    // The clipboard offers the same text a second time as UTF-8 bytes, and both forms must agree.
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain;charset=utf-8")),
             (CopiedCaptions + copied).toUtf8());
}

void FindSortCopyTest::selectAllAndCopyTakeEveryShownRow()
{
    QVERIFY(load("a,3,,,,,,,,,\nb,1,,,,,,,,,\nc,2,,,,,,,,,\n"));
    // Sorted by number the rows run b, c, a, so the copied text also shows that the order on
    // screen is used and not that of the file.
    clickCaption(1);
    m_grid->setFocus();
    press(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(m_grid->selectionModel()->selectedRows().size(), 3);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             CopiedCaptions + "b\t1\t\t\t\t\nc\t2\t\t\t\t\na\t3\t\t\t\t\n");

    // In the find field the keys keep their meaning for the field's own text.
    openFind(QStringLiteral("b"));
    QTest::keyClick(findEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(findEdit(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b"));
}

// Grabs the grid as an image and looks for the yellow of the marks by pixel, comparing where it
// begins and ends with the widths that the font gives for the text before the match and the match
// itself.
void FindSortCopyTest::marksArePaintedBehindExactlyTheMatch()
{
    QVERIFY(load("Edelstahl,1,,,,,,,,,\nStahlnagel,2,,,,,,,,,\nKupfer,3,,,,,,,,,\n"));
    // Widened from the 60 set in load(), so that the names have room and the marks are not cut
    // off.
    m_grid->setColumnWidth(0, 150);
    openFind(QStringLiteral("stahl"));
    QCOMPARE(currentArticle(), QStringLiteral("Edelstahl"));
    m_grid->viewport()->repaint();
    const QImage image = m_grid->viewport()->grab().toImage();
    // Written on every run and replaced by the next; no check reads the file.
    image.save(QDir::temp().filePath(QStringLiteral("find-marks.png")));
    // On a scaled screen the image has more pixels than the widget has units. Every position below
    // is worked out in widget units and multiplied by this when a pixel is read.
    const qreal ratio = image.devicePixelRatio();
    const QColor yellow(255, 255, 0);
    const QFontMetrics metrics(m_grid->font());

    struct Expected
    {
        int row;
        QString before; // text left of the mark
        QString marked;
    };
    // The first row is current and selected, the second is neither, so both ways of painting are
    // covered. The second expects "Stahl" with its capital, since the width must come from the
    // letters shown, not from those typed.
    for (const Expected &expected : {Expected{0, "Edel", "stahl"}, Expected{1, "", "Stahl"}}) {
        const QRect cell = m_grid->visualRect(m_grid->model()->index(expected.row, 0));
        int left = -1, right = -1;
        // Keeps the first and the last yellow place along the row. Two heights are looked at
        // because letters cover the mark in the middle, while two units below the top it is mostly
        // free.
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(int(x * ratio), int(cell.center().y() * ratio)) == yellow || image.pixelColor(int(x * ratio), int((cell.top() + 2) * ratio)) == yellow) {
                if (left < 0)
                    left = x;
                right = x;
            }
        // The text starts two units inside the cell. The mark of "Edelstahl" therefore begins at
        // the cell's left edge plus 2 plus the width of "Edel".
        const int markLeft = cell.left() + 2 + metrics.horizontalAdvance(expected.before);
        const int markRight = markLeft + metrics.horizontalAdvance(expected.marked) - 1;
        // One unit of difference is allowed on either side for rounding. Without any yellow both
        // ends stay at -1, and the message shows that.
        QVERIFY2(qAbs(left - markLeft) <= 1 && qAbs(right - markRight) <= 1,
                 qPrintable(QStringLiteral("row %1: mark %2..%3, expected %4..%5")
                                .arg(expected.row).arg(left).arg(right).arg(markLeft).arg(markRight)));
    }

    // The selected row keeps its highlight and white text outside the mark.
    const QRect selected = m_grid->visualRect(m_grid->model()->index(0, 0));
    const QColor highlight = m_grid->palette().color(QPalette::Active, QPalette::Highlight);
    // The last position that belongs to "Edel", which is where the mark begins one further on.
    const int edelRight = selected.left() + 2 + metrics.horizontalAdvance(QStringLiteral("Edel")) - 1;
    bool whiteInk = false;
    for (int x = selected.left() + 2; x < edelRight; ++x)
        for (int y = selected.top(); y <= selected.bottom(); ++y) {
            const QColor ink = image.pixelColor(int(x * ratio), int(y * ratio));
            // Smoothed letters are rarely pure white, so any pixel close to it counts; one is
            // enough to show the colour of the text.
            whiteInk |= ink.red() > 230 && ink.green() > 230 && ink.blue() > 230;
        }
    QVERIFY(whiteInk);
    // ... and dark letters on its mark.
    bool darkInk = false;
    for (int x = edelRight + 1; x < edelRight + metrics.horizontalAdvance(QStringLiteral("stahl")); ++x)
        for (int y = selected.top(); y <= selected.bottom(); ++y) {
            const QColor ink = image.pixelColor(int(x * ratio), int(y * ratio));
            darkInk |= ink.red() < 80 && ink.green() < 80 && ink.blue() < 80;
        }
    QVERIFY(darkInk);
    // Close to the right edge, past the end of the name, the plain highlight colour must show.
    QCOMPARE(image.pixelColor(int((selected.right() - 2) * ratio), int(selected.center().y() * ratio)), highlight);

    // Nothing is marked in the row that does not match, nor once the bar is closed.
    const QRect other = m_grid->visualRect(m_grid->model()->index(2, 0));
    for (int x = other.left(); x <= other.right(); ++x)
        QVERIFY(image.pixelColor(int(x * ratio), int(other.center().y() * ratio)) != yellow);
    QTest::keyClick(findEdit(), Qt::Key_Escape);
    const QImage closed = m_grid->viewport()->grab().toImage();
    // The second row is used because it is not selected, so a mark left behind would show on the
    // plain background.
    const QRect second = m_grid->visualRect(m_grid->model()->index(1, 0));
    for (int x = second.left(); x <= second.right(); ++x)
        QVERIFY(closed.pixelColor(int(x * ratio), int((second.top() + 2) * ratio)) != yellow);
}

void FindSortCopyTest::drops_data()
{
    // The words in `what` are turned into the dropped data by drops(), since the real path is
    // known only once the folder exists.
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("one file is loaded") << "file" << true;
    QTest::newRow("two files are refused") << "two files" << false;
    QTest::newRow("a folder is refused") << "folder" << false;
    QTest::newRow("text is refused") << "text" << false;
    QTest::newRow("a web link is refused") << "web" << false;
    QTest::newRow("a file on this host by name is loaded") << "localhost" << true;
    QTest::newRow("a file on another host is refused") << "other host" << false;
    QTest::newRow("a host named like the path's first folder is refused") << "first folder as host" << false;
    QTest::newRow("a NUL in the name is refused") << "nul" << false;
}

// Sends the window the two events of a drag and drop and expects the same answer to both. An
// accepted file must load just as if it had been chosen in the dialog; a refused drop must change
// nothing.
void FindSortCopyTest::drops()
{
    QFETCH(QString, what);
    QFETCH(bool, accepted);
    const QString path = writeList(*m_dir, "Teil 1,1,,,,,,,,,\nTeil 2,2,,,,,,,,,\n");
    QMimeData mime;
    if (what == "file")
        mime.setUrls({QUrl::fromLocalFile(path)});
    else if (what == "two files")
        mime.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)});
    else if (what == "folder")
        mime.setUrls({QUrl::fromLocalFile(m_dir->path())});
    else if (what == "web")
        mime.setUrls({QUrl(QStringLiteral("https://example.com/liste.txt"))});
    else if (what == "localhost")
        mime.setUrls({QUrl(QStringLiteral("file://localhost") + path)});
    else if (what == "other host")
        mime.setUrls({QUrl(QStringLiteral("file://otherhost") + path)});
    else if (what == "first folder as host") // file://tmp/... for /tmp/...
        mime.setUrls({QUrl(QStringLiteral("file:/") + path)});
    else if (what == "nul") // the name up to the NUL is the list itself
        mime.setUrls({QUrl(QStringLiteral("file://") + path + QStringLiteral("%00.jpg"))});
    else
        mime.setText(path);

    ModalAnswerer answerer;
    QString message;
    // Queues one answer for the closing message and keeps its text. Whether that answer was used
    // tells below if a load took place.
    answerer.thenMessage(&message);
    const QPoint at = m_grid->mapTo(m_form.get(), m_grid->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // Sent even after the first event was refused, so the drop must be turned down by itself and
    // not merely because the drag was.
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &drop);
    QCOMPARE(drop.isAccepted(), accepted);

    if (accepted) {
        // The load may still be running when the drop event returns, so its closing message is
        // waited for.
        QTRY_VERIFY(answerer.allAnswered());
        QCOMPARE(message, QStringLiteral("2 Daten wurden eingelesen!"));
        QCOMPARE(shownColumn(0), (QStringList{"Teil 1", "Teil 2"}));
        QCOMPARE(m_form->StatusBar1->currentMessage(), QStringLiteral("Daten wurden erfolgreich eingelesen. :-)"));
        // The file dialog offers the dropped file next time, as if it had been chosen there.
        QString offered;
        // Reads which file the dialog has selected and then cancels it, so that no second load
        // starts.
        answerer.then([&](QWidget *modal) {
            offered = qobject_cast<QFileDialog *>(modal)->selectedFiles().value(0);
            qobject_cast<QDialog *>(modal)->reject();
        });
        m_form->LoadPreisliste->trigger();
        QVERIFY(answerer.allAnswered());
        QCOMPARE(QFileInfo(offered).fileName(), QFileInfo(path).fileName());
    } else {
        // Leaves time for a load started by mistake to show itself. The queued answer must still
        // be unused and the grid must hold nothing but its one empty row.
        QTest::qWait(50);
        QVERIFY(!answerer.allAnswered());
        QCOMPARE(m_grid->model()->rowCount(), 1);
        QVERIFY(m_grid->model()->index(0, 0).data().toString().isEmpty());
    }
}

// Drops a short list while a long one is being read. The newer load wins, and a single closing
// message appears, with the count of the short list.
void FindSortCopyTest::dropDuringALoadTakesOver()
{
    // The two lists need different names; with the default name the second would overwrite the
    // file about to be read.
    const QString longPath = writeList(*m_dir, numberedArticles(5000), QStringLiteral("lang.txt"));
    const QString shortPath = writeList(*m_dir, "Teil 1,1,,,,,,,,,\n", QStringLiteral("kurz.txt"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(shortPath)});
    bool dropAccepted = false;
    int rowsWhenDropped = 0;
    QTimer dropper;
    dropper.setInterval(1);
    QObject::connect(&dropper, &QTimer::timeout, [&] {
        // Waits for 100 rows so that the load is clearly under way, and then acts once.
        if (rowsWhenDropped > 0 || m_form->gridModel()->table().rowCount() < 100)
            return;
        // Set before the events are sent, as this timer can fire again while the newer load runs
        // inside them.
        rowsWhenDropped = m_form->gridModel()->table().rowCount();
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &enter);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &drop);
        dropAccepted = enter.isAccepted() && drop.isAccepted();
    });
    const LoadResult result = loadThroughWindow(*m_form, longPath, [&] { dropper.start(); });
    dropper.stop();
    // Without this check, a load that ended before the timer acted would be reported merely as a
    // wrong message.
    QVERIFY(dropAccepted);
    QVERIFY(result.answered);
    QCOMPARE(result.message, QStringLiteral("1 Daten wurden eingelesen!"));
    QCOMPARE(shownColumn(0), QStringList{"Teil 1"});
}

// Uses all commands while a list is being read. Finding and copying work on the rows there so far,
// the sort clicks are remembered until the list is complete, and the filter box is disabled.
void FindSortCopyTest::duringALoadFindAndCopyWorkSortAndFilterWait()
{
    const QString path = writeList(*m_dir, numberedArticles(20000));
    bool done = false;
    QString foundArticle, result;
    int rowsRead = 0, copiedLines = 0;
    // fileOrder and filterEnabled start with the opposite of what is expected, so they pass only
    // if the timer's code has set them.
    bool sortIndicator = true, fileOrder = false, filterEnabled = true;
    QTimer watcher;
    watcher.setInterval(1);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // From 300 rows on, "Artikel 12" is sure to be there to be found.
        if (done || m_form->gridModel()->table().rowCount() < 300)
            return;
        // The findings are stored here and checked after the load, because a failed check inside
        // the lambda would leave the lambda and not the test.
        done = true;
        m_form->Find->trigger();
        typeText(findEdit(), QStringLiteral("artikel 12"));
        foundArticle = currentArticle();
        result = m_bar->result();
        filterEnabled = onlyMatchesBox()->isEnabled();
        // A click on a disabled box does nothing, which is checked after the load, when the box
        // must still be off.
        onlyMatchesBox()->click();
        clickCaption(1);
        clickCaption(1);
        sortIndicator = m_grid->horizontalHeader()->isSortIndicatorShown()
                        && m_grid->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
        fileOrder = m_form->gridModel()->rowOrder().isFileOrder();
        m_form->SelectAll->trigger();
        m_form->Copy->trigger();
        // Read in the same turn as the copy, so no rows can be added in between and the two counts
        // can be compared.
        rowsRead = m_grid->model()->rowCount();
        copiedLines = int(QGuiApplication::clipboard()->text().count(QLatin1Char('\n')));
    });
    const LoadResult loaded = loadThroughWindow(*m_form, path, [&] { watcher.start(); });
    watcher.stop();
    QVERIFY(loaded.answered);
    QVERIFY(done);

    QCOMPARE(foundArticle, QStringLiteral("Artikel 12"));
    QVERIFY2(result.startsWith(QStringLiteral("Treffer 1 von ")), qPrintable(result));
    QVERIFY(!filterEnabled);
    // The clicks are kept: the caption shows them at once, the rows stay in file order.
    QVERIFY(sortIndicator);
    QVERIFY(fileOrder);
    QVERIFY(rowsRead >= 300 && rowsRead < 20000);
    // One line more than the rows read, for the captions.
    QCOMPARE(copiedLines, rowsRead + 1);

    // Once the list is read, the kept sort is applied, and the filter works on the whole list.
    QCOMPARE(m_grid->model()->index(0, 0).data().toString(), QStringLiteral("Artikel 19999"));
    QCOMPARE(m_grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(onlyMatchesBox()->isEnabled());
    QVERIFY(!m_bar->onlyMatches());
    // "Artikel 12", 120 to 129, 1200 to 1299 and 12000 to 12999
    QVERIFY2(m_bar->result().endsWith(QStringLiteral(" von 1111")), qPrintable(m_bar->result()));
    // After the load the box works on the complete list, so the number of rows shown equals the
    // number of matches.
    onlyMatchesBox()->click();
    QCOMPARE(m_grid->model()->rowCount(), 1111);
    QCOMPARE(m_bar->result(), QStringLiteral("1111 von 20000 Artikeln"));
    clickCaption(0);
    QVERIFY(m_grid->horizontalHeader()->isSortIndicatorShown());
}

// Leaves a sort and a filter active and loads another list. The text in the find field is kept,
// while order, indicator and filter are reset by the time the load is under way.
void FindSortCopyTest::newLoadStartsInFileOrderWithTheFilterOff()
{
    QVERIFY(load(numberedArticles(3000)));
    clickCaption(1);
    clickCaption(1);
    openFind(QStringLiteral("artikel 29"));
    onlyMatchesBox()->click();
    // These are 29, 290 to 299 and 2900 to 2999.
    QCOMPARE(m_grid->model()->rowCount(), 111);

    // Every flag starts with the opposite of what is expected, so the test fails if the code run
    // during the load is not reached.
    bool fileOrder = false, filterOff = false, filterEnabled = true, indicator = true;
    QString text;
    const QString path = writeList(*m_dir, numberedArticles(3000, "Teil "), QStringLiteral("neu.txt"));
    const LoadResult loaded = loadThroughWindow(*m_form, path, [&] {
        fileOrder = m_form->gridModel()->rowOrder().isFileOrder();
        filterOff = !m_bar->onlyMatches();
        filterEnabled = onlyMatchesBox()->isEnabled();
        indicator = m_grid->horizontalHeader()->isSortIndicatorShown();
        text = m_bar->text();
    });
    QVERIFY(loaded.answered);
    QVERIFY(fileOrder);
    QVERIFY(filterOff);
    QVERIFY(!filterEnabled);
    QVERIFY(!indicator);
    QCOMPARE(text, QStringLiteral("artikel 29"));
    QCOMPARE(m_grid->model()->rowCount(), 3000);
    QCOMPARE(m_grid->model()->index(0, 0).data().toString(), QStringLiteral("Teil 0"));
    // The new names begin with "Teil", so the text kept in the field is searched for again and
    // found nowhere.
    QCOMPARE(m_bar->result(), QStringLiteral("Kein Treffer"));
}

// Lets Qt's model tester watch the signals of the grid's model through a mix of commands. Rows
// announced wrongly are reported as failures although every text on screen might look right.
void FindSortCopyTest::modelStaysConsistentThroughLoadSortFilterAndNewerLoad()
{
    QAbstractItemModelTester tester(m_form->gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(load(numberedArticles(2000)));
    m_grid->setCurrentIndex(m_grid->model()->index(500, 0));
    // Two clicks sort descending, the filter comes on and its text grows to "artikel 15"; then the
    // filter goes off, the third click restores the file order and the filter comes on again. Each
    // switch thus happens with the other in a different state.
    clickCaption(0);
    clickCaption(0);
    openFind(QStringLiteral("artikel 1"));
    onlyMatchesBox()->click();
    typeText(findEdit(), QStringLiteral("5"));
    onlyMatchesBox()->click();
    clickCaption(0);
    onlyMatchesBox()->click();
    // The tester reports its failures without ending the test, so it is stopped here before the
    // loads begin.
    QVERIFY(!QTest::currentTestFailed());

    const QString first = writeList(*m_dir, numberedArticles(4000, "Teil "), QStringLiteral("erste.txt"));
    const QString newer = writeList(*m_dir, numberedArticles(50), QStringLiteral("neuere.txt"));
    // The newer list is asked for from within the first load, so the model is emptied while rows
    // are still being added. The message counts the 50 articles of the newer list.
    const LoadResult loaded = loadThroughWindow(*m_form, first, [&] { m_form->loadPriceListFile(newer); });
    QVERIFY(loaded.answered);
    QCOMPARE(loaded.message, QStringLiteral("50 Daten wurden eingelesen!"));
    QCOMPARE(m_grid->model()->rowCount(), 50);
    clickCaption(1);
    QVERIFY(!QTest::currentTestFailed());
}

void FindSortCopyTest::quickCaptionClicksEachCount_data()
{
    QTest::addColumn<QString>("clicks"); // D: two clicks, the second a double-click; C: one click
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("indicator"); // -1: none, else Qt::SortOrder

    // Two clicks give c, b, a; a third restores b, c, a as in the file; a fourth starts over with
    // a, b, c.
    QTest::newRow("two quick clicks sort descending") << "D" << QStringList{"c", "b", "a"} << int(Qt::DescendingOrder);
    QTest::newRow("three quick clicks bring back file order") << "DC" << QStringList{"b", "c", "a"} << -1;
    QTest::newRow("four quick clicks sort ascending again") << "DD" << QStringList{"a", "b", "c"} << int(Qt::AscendingOrder);
}

// A double-click must count as two clicks. If the header ignored the second press, quick clicking
// would leave the order one step behind.
void FindSortCopyTest::quickCaptionClicksEachCount()
{
    QFETCH(QString, clicks);
    QFETCH(QStringList, shown);
    QFETCH(int, indicator);
    QVERIFY(load("b,2,,,,,,,,,\nc,3,,,,,,,,,\na,1,,,,,,,,,\n"));
    // As a window system reports them: through the window, where Qt makes the second of two
    // quick clicks a double-click.
    QHeaderView *captions = m_grid->horizontalHeader();
    // The clicks go to the window as a whole, so the middle of the first caption is converted from
    // the header's own coordinates to the window's.
    const QPoint at = captions->viewport()->mapTo(
        m_form.get(), QPoint(captions->sectionViewportPosition(0) + captions->sectionSize(0) / 2, captions->height() / 2));
    for (const QChar click : clicks) {
        if (click == QLatin1Char('D'))
            QTest::mouseDClick(m_form->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        else
            QTest::mouseClick(m_form->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }
    QCOMPARE(shownColumn(0), shown);
    QCOMPARE(captions->isSortIndicatorShown(), indicator >= 0);
    // With -1 no indicator is shown, and its direction then means nothing.
    if (indicator >= 0)
        QCOMPARE(int(captions->sortIndicatorOrder()), indicator);
}

void FindSortCopyTest::captionClickDuringALoad_data()
{
    QTest::addColumn<bool>("newerLoad");
    QTest::newRow("kept: shown at once, sorted once the list is complete") << false;
    QTest::newRow("a newer load forgets it") << true;
}

// Clicks a caption in the middle of a load. The indicator appears at once, but the rows wait for
// the complete list; if another list is loaded instead, the click is dropped with the old one.
void FindSortCopyTest::captionClickDuringALoad()
{
    QFETCH(bool, newerLoad);
    // The names are shuffled, so file order and sorted order cannot be mistaken for each other.
    const QString path = writeList(*m_dir, shuffledArticles(3000));
    const QString newer = writeList(*m_dir, "b,1,,,,,,,,,\na,2,,,,,,,,,\n", QStringLiteral("neu.txt"));
    bool clicked = false, indicatorAtOnce = false, fileOrderMeanwhile = false;
    QTimer clicker;
    clicker.setInterval(1);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (clicked || m_form->gridModel()->table().rowCount() < 100)
            return;
        // Set first, because the newer load started below can let this timer fire again before it
        // returns.
        clicked = true;
        clickCaption(0);
        indicatorAtOnce = m_grid->horizontalHeader()->isSortIndicatorShown();
        fileOrderMeanwhile = m_form->gridModel()->rowOrder().isFileOrder();
        if (newerLoad)
            m_form->loadPriceListFile(newer);
    });
    const LoadResult loaded = loadThroughWindow(*m_form, path, [&] { clicker.start(); });
    clicker.stop();
    QVERIFY(loaded.answered);
    QVERIFY(clicked);
    QVERIFY(indicatorAtOnce);
    QVERIFY(fileOrderMeanwhile);
    QHeaderView *captions = m_grid->horizontalHeader();
    if (newerLoad) {
        // File order here is the reverse of the sorted order, so a click carried over to the new
        // list would show.
        QCOMPARE(shownColumn(0), (QStringList{"b", "a"}));
        QVERIFY(!captions->isSortIndicatorShown());
        return;
    }
    QVERIFY(captions->isSortIndicatorShown());
    QCOMPARE(captions->sortIndicatorSection(), 0);
    const QStringList names = shownColumn(0);
    QCOMPARE(names.size(), 3000);
    // The shuffle uses each number from 0 to 2999 once, and digits sort by value, so row i must
    // hold "Teil i".
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(names[i], QStringLiteral("Teil %1").arg(i));
}

// Sorts a list too long for the click itself and shows that the window stays alive: a timer goes
// on firing, a key gets through and the pointer shows that work is going on.
void FindSortCopyTest::eventsRunWhileALongSortIsAtWork()
{
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(shuffledArticles(LongListRows)));
    TForm1 *commands = m_form.get();
    int ticksWhileSorting = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // Counts the ticks that come while the command is at work, which happens only if the event
    // loop keeps running during it.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileSorting += commands->working() ? 1 : 0; });
    EventWitness keys(QEvent::KeyPress, [&] { return commands->working(); });
    m_grid->installEventFilter(&keys);
    ticker.start();

    m_grid->setFocus();
    clickCaption(0);
    // The click returns at once: the caption shows the sort, the rows follow, the pointer is busy.
    QVERIFY(commands->working());
    QVERIFY(m_grid->horizontalHeader()->isSortIndicatorShown());
    // The old order stays until the new one is complete, so the rows are not seen half sorted.
    QVERIFY(m_form->gridModel()->rowOrder().isFileOrder());
    QVERIFY(QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor);
    // Posted rather than sent, so the key waits in the queue until the event loop delivers it. The
    // witness then tells whether that happened before the sort was done.
    QCoreApplication::postEvent(m_grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    // The limit of 20 seconds is for slow machines; the waiting ends as soon as the work does.
    QTRY_VERIFY_WITH_TIMEOUT(!commands->working(), 20000);
    ticker.stop();
    QVERIFY2(ticksWhileSorting >= 2, qPrintable(QString::number(ticksWhileSorting)));
    QCOMPARE(keys.seenWhile, 1);
    // The busy pointer must be taken back, or it would stay over the whole application.
    QVERIFY(!QGuiApplication::overrideCursor());

    const QStringList names = shownColumn(0);
    QCOMPARE(names.size(), LongListRows);
    // Takes about a hundred samples spread over the list instead of comparing 100000 names; the
    // last row is checked separately.
    for (int i = 0; i < names.size(); i += 997)
        QCOMPARE(names[i], QStringLiteral("Teil %1").arg(i));
    QCOMPARE(names.last(), QStringLiteral("Teil %1").arg(LongListRows - 1));
}

// The same for copying: the clipboard is filled after the command has returned, and events are
// handled in the meantime.
void FindSortCopyTest::eventsRunWhileALongCopyIsAtWork()
{
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(shuffledArticles(LongListRows)));
    TForm1 *commands = m_form.get();
    int ticksWhileCopying = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileCopying += commands->working() ? 1 : 0; });
    // The witness is in place before the shortcuts are pressed. They do not disturb its count, as
    // no work is going on yet when they arrive; only the End key posted below can be seen during
    // the copy.
    EventWitness keys(QEvent::KeyPress, [&] { return commands->working(); });
    m_grid->installEventFilter(&keys);

    m_grid->setFocus();
    press(Qt::Key_A, Qt::ControlModifier);
    // Every row in one range, however many there are.
    QCOMPARE(m_grid->selectionModel()->selection().size(), 1);
    ticker.start();
    press(Qt::Key_C, Qt::ControlModifier);
    QVERIFY(commands->working());
    QVERIFY(QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor);
    // The End key moves the current row while the copy is at work, and the text checked below must
    // hold all the rows all the same.
    QCoreApplication::postEvent(m_grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier));
    QTRY_VERIFY_WITH_TIMEOUT(!commands->working(), 20000);
    ticker.stop();
    QVERIFY2(ticksWhileCopying >= 1, qPrintable(QString::number(ticksWhileCopying)));
    QCOMPARE(keys.seenWhile, 1);
    QVERIFY(!QGuiApplication::overrideCursor());

    const QString text = QGuiApplication::clipboard()->text();
    // One line for each article and one for the captions.
    QCOMPARE(text.count(QLatin1Char('\n')), LongListRows + 1);
    // The list is unsorted, so the first rows are those of the file: 0 and then 7919, the first
    // step of the shuffle.
    QVERIFY(text.startsWith(CopiedCaptions + QStringLiteral("Teil 0\tN-0\t\t\t\t\nTeil 7919\tN-1\t")));
    QVERIFY(text.endsWith(QStringLiteral("\tN-%1\t\t\t\t\n").arg(LongListRows - 1)));
}

void FindSortCopyTest::clickOrLoadDuringASortEndsInTheRightOrder_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("indicatorSection"); // -1: none
    // First and last name together tell the orders apart, except that sorting by number equals the
    // file order; there the indicator's column decides.
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");

    // Names sort by their number, so descending the list begins with 99999.
    const QString last = QStringLiteral("Teil %1").arg(LongListRows - 1);
    QTest::newRow("the same caption again: descending") << "same" << 0 << last << "Teil 0";
    QTest::newRow("the same caption twice more: file order") << "same twice" << -1 << "Teil 0"
                                                              << QStringLiteral("Teil %1").arg((LongListRows - 1) * 7919LL % LongListRows);
    // The article numbers rise with the file, so the last row is "Teil 92081" as in file order.
    // The product is worked out as long long.
    QTest::newRow("another caption: sorted by that one") << "other" << 1 << "Teil 0" << QStringLiteral("Teil %1").arg((LongListRows - 1) * 7919LL % LongListRows);
    QTest::newRow("a new load: its file order") << "load" << -1 << "b" << "a";
}

// Gives a second command while a long sort is still at work. The end result must be that of the
// last command, even if the overtaken sort finishes later.
void FindSortCopyTest::clickOrLoadDuringASortEndsInTheRightOrder()
{
    QFETCH(QString, then);
    QFETCH(int, indicatorSection);
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(shuffledArticles(LongListRows)));
    TForm1 *commands = m_form.get();

    clickCaption(0);
    // Makes sure that the second command really comes during the sort.
    QVERIFY(commands->working());
    if (then == "same") {
        clickCaption(0);
    } else if (then == "same twice") {
        // With the click that started the sort this makes three, which means file order and no
        // indicator.
        clickCaption(0);
        clickCaption(0);
    } else if (then == "other") {
        clickCaption(1);
    } else {
        const QString newer = writeList(*m_dir, "b,1,,,,,,,,,\na,2,,,,,,,,,\n", QStringLiteral("neu.txt"));
        ModalAnswerer answerer;
        QString message;
        answerer.thenMessage(&message);
        // By the time this call returns the message has been answered, so the check follows
        // without waiting.
        m_form->loadPriceListFile(newer);
        QVERIFY(answerer.allAnswered());
        QCOMPARE(message, QStringLiteral("2 Daten wurden eingelesen!"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!commands->working(), 20000);
    QTest::qWait(20); // nothing more arrives
    QHeaderView *captions = m_grid->horizontalHeader();
    // Checks that the indicator belongs to the last command, too, and not only the rows.
    QCOMPARE(captions->isSortIndicatorShown(), indicatorSection >= 0);
    if (indicatorSection >= 0)
        QCOMPARE(captions->sortIndicatorSection(), indicatorSection);
    QCOMPARE(m_grid->model()->index(0, 0).data().toString(), firstName);
    QCOMPARE(m_grid->model()->index(m_grid->model()->rowCount() - 1, 0).data().toString(), lastName);
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Has the model tester watch an order that is worked out while events run and handed to the model
// afterwards. The current article must come along to its new row.
void FindSortCopyTest::modelStaysConsistentThroughASortFinishedElsewhere()
{
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(shuffledArticles(LongListRows)));
    // Attached after the load, so that it watches the sorting alone.
    QAbstractItemModelTester tester(m_form->gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Row 100 holds "Teil 91900" before the sort, so the article has a long way to move.
    m_grid->setCurrentIndex(m_grid->model()->index(100, 0));
    const QString current = currentArticle();
    clickCaption(0);
    QVERIFY(m_form->working());
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->working(), 20000);
    QVERIFY(!m_form->gridModel()->rowOrder().isFileOrder());
    QCOMPARE(currentArticle(), current);
    // The second sort starts from an order already sorted and turns it round, so the highest
    // number comes first.
    clickCaption(0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->working(), 20000);
    QCOMPARE(m_grid->model()->index(0, 0).data().toString(), QStringLiteral("Teil %1").arg(LongListRows - 1));
    QVERIFY(!QTest::currentTestFailed());
}

// A main of its own in place of Qt Test's macro, as the tests need the program's application class
// and its set-up. The application must exist before the first window is made, and the exit code is
// the one from Qt Test.
int main(int argc, char *argv[])
{
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    FindSortCopyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FindSortCopyTest.moc"

void FindSortCopyTest::listWithoutArticlesCopiesNoEmptyRow_data()
{
    // `file` is the whole content of the file, captions included, so that an empty file can be one
    // of the cases.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("copied");

    QTest::newRow("only the caption line: the captions alone") << Captions << CopiedCaptions;
    QTest::newRow("an empty file: nothing, the clipboard keeps its text") << QByteArray() << "vorher";
}

// A list without articles still shows one empty row in the grid. Copying must not treat that row
// as an article, and with no captions either it must leave the clipboard alone.
void FindSortCopyTest::listWithoutArticlesCopiesNoEmptyRow()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, copied);
    // Written by hand because writeList() would put the captions in front.
    QFile list(m_dir->filePath(QStringLiteral("leer.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(file);
    list.close();
    QVERIFY(loadThroughWindow(*m_form, list.fileName()).answered);
    QCOMPARE(m_grid->model()->rowCount(), 1); // the designed empty row

    // Text put there beforehand shows whether the copy left the clipboard untouched.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    m_grid->setFocus();
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

// For a match that is not the current row the bar gives the number alone; after a step it names
// the position as well.
void FindSortCopyTest::countWithoutACurrentMatchSaysHowMany_data()
{
    QTest::addColumn<QByteArray>("articles");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("afterF3");

    QTest::newRow("three") << QByteArray("Schraube,1,,,,,,,,,\nDubel 5,2,,,,,,,,,\nDubel 6,3,,,,,,,,,\nDubel 8,4,,,,,,,,,\n")
                           << "3 Treffer" << "Treffer 1 von 3";
    QTest::newRow("one") << QByteArray("Schraube,1,,,,,,,,,\nDubel 5,2,,,,,,,,,\n") << "1 Treffer" << "Treffer 1 von 1";
}

// Needs a text in the bar and a current row that does not match. Typing would move to a match, so
// the text is typed on a list without one and a matching list is loaded afterwards.
void FindSortCopyTest::countWithoutACurrentMatchSaysHowMany()
{
    QFETCH(QByteArray, articles);
    QFETCH(QString, result);
    QFETCH(QString, afterF3);
    QVERIFY(load("Mutter,1,,,,,,,,,\n"));
    openFind(QStringLiteral("dubel"));
    QCOMPARE(m_bar->result(), QStringLiteral("Kein Treffer"));
    // A new list starts on its first article, which is no match.
    QVERIFY(load(articles));
    QCOMPARE(currentArticle(), QStringLiteral("Schraube"));
    QCOMPARE(m_bar->result(), result);
    m_grid->setFocus();
    press(Qt::Key_F3);
    // Dubel 5 is the first match below Schraube, so the step makes it number one.
    QCOMPARE(currentArticle(), QStringLiteral("Dubel 5"));
    QCOMPARE(m_bar->result(), afterF3);
}

namespace {

// What the find bar says when the closing message of a load appears.
class ResultAtMessage : public QObject
{
public:
    // Installed on the application object, the filter sees the events of every object in the
    // program, among them a message box created only later.
    explicit ResultAtMessage(FindBar *bar) : m_bar(bar) { qApp->installEventFilter(this); }
    QString result;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The text is taken at the moment the box appears, because the count may still change once
        // the message has been answered.
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched))
            result = m_bar->result();
        return false;
    }

private:
    FindBar *m_bar;
};

} // namespace

// Watches the find bar through a whole load. Since every new article matches, its count must equal
// the number of rows at each look, and it must be complete when the closing message appears.
void FindSortCopyTest::countFollowsTheRowsOfALoad()
{
    QVERIFY(load("Teil,1,,,,,,,,,\n"));
    // Typed on a list that does not hold it, so the matches can come only from the rows of the new
    // load.
    openFind(QStringLiteral("artikel"));
    QCOMPARE(m_bar->result(), QStringLiteral("Kein Treffer"));

    const QString path = writeList(*m_dir, numberedArticles(30000), QStringLiteral("lang.txt"));
    QStringList stale;
    int looks = 0;
    QTimer watcher;
    watcher.setInterval(1);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const int shown = m_grid->model()->rowCount();
        // Skips the time before the new rows arrive, when at most one row is shown and nothing has
        // to match.
        if (shown < 2)
            return;
        ++looks;
        // Every article matches: the count is the number of rows on screen.
        const QString expected = QStringLiteral("Treffer 1 von %1").arg(shown);
        // Differences are collected with the text found and the text expected, and reported
        // together after the load.
        if (m_bar->result() != expected)
            stale << m_bar->result() + QStringLiteral(" / ") + expected;
    });
    // Must exist before the load starts, as the message appears while loadThroughWindow() is still
    // running.
    ResultAtMessage atMessage(m_bar);
    const LoadResult loaded = loadThroughWindow(*m_form, path, [&] { watcher.start(); });
    watcher.stop();
    QVERIFY(loaded.answered);
    // Without several looks during the load, an empty list of differences would prove nothing.
    QVERIFY(looks > 2);
    QVERIFY2(stale.isEmpty(), qPrintable(stale.join(QLatin1Char('\n'))));
    QCOMPARE(atMessage.result, QStringLiteral("Treffer 1 von 30000"));
}
