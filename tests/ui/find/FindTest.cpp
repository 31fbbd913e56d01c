// Finding and filtering, through the main window's own menu, keys and find bar, as a user
// works with a long list.

#include "GridWindowTest.h"

namespace {

// What the find bar says when the closing message of a load appears.
class ResultAtMessage : public QObject
{
public:
    // Installed on the application object, the filter sees the events of every object in this
    // thread, so the message box need not be known beforehand. Qt removes the filter when this
    // object is destroyed, so a local instance watches just as long as its scope lasts.
    explicit ResultAtMessage(FindBar *bar) : m_bar(bar) { qApp->installEventFilter(this); }
    QString result;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The text is taken while the box is being shown, before anything that runs after it can
        // change the bar. A later message box overwrites the value.
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched))
            result = m_bar->result();
        // Returning false passes the event on; true would swallow it, and the box would not get
        // its own Show event.
        return false;
    }

private:
    // Not owned; the bar must outlive this object.
    FindBar *m_bar;
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot with the suffix _data
// fills a table, and the slot of the same name then runs once per row; the names and types in
// QFETCH must match those in addColumn. As Q_OBJECT stands in a .cpp file, the .moc include at the
// end is needed to link.
class FindTest : public GridWindowTest
{
    Q_OBJECT

private slots:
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
    void marksArePaintedBehindExactlyTheMatch();
    void countWithoutACurrentMatchSaysHowMany_data();
    void countWithoutACurrentMatchSaysHowMany();
    void countFollowsTheRowsOfALoad();
};

void FindTest::editMenuSitsBetweenDateiAndInfo()
{
    TForm1 &form = *m_form;
    QList<QMenu *> menus;
    // The order of the actions is the order on the menu bar. An entry without a submenu would add
    // a null pointer and fail the comparison.
    for (QAction *entry : form.MainMenu1->actions())
        menus << entry->menu();
    QCOMPARE(menus, (QList<QMenu *>{form.Datei1, form.Bearbeiten1, form.Info1}));
    QCOMPARE(form.Bearbeiten1->title(), QStringLiteral("&Bearbeiten"));

    struct Command
    {
        QAction *action;
        QString caption;
        QKeySequence shortcut;
        QString glyph;
    };
    const QList<Command> commands = {
        {form.Find, QStringLiteral("&Suchen..."), QKeySequence(Qt::CTRL | Qt::Key_F), "find"},
        {form.FindNext, QStringLiteral("&Weitersuchen"), QKeySequence(Qt::Key_F3), "find-next"},
        {form.FindPrevious, QStringLiteral("&Rückwärts suchen"), QKeySequence(Qt::SHIFT | Qt::Key_F3), "find-previous"},
        {form.Copy, QStringLiteral("&Kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy"},
        {form.SelectAll, QStringLiteral("&Alles auswählen"), QKeySequence(Qt::CTRL | Qt::Key_A), "select-all"},
    };
    // Separators are left out so that the positions line up with the table above. The sizes are
    // compared first, which keeps items[i] in range in the loop.
    QList<QAction *> items;
    for (QAction *item : form.Bearbeiten1->actions())
        if (!item->isSeparator())
            items << item;
    QCOMPARE(items.size(), commands.size());
    for (qsizetype i = 0; i < commands.size(); ++i) {
        QCOMPARE(items[i], commands[i].action);
        QCOMPARE(commands[i].action->text(), commands[i].caption);
        QCOMPARE(commands[i].action->shortcut(), commands[i].shortcut);
        QVERIFY(!commands[i].action->icon().isNull());
        // Drawn at 16 pixels and at twice that for scaled screens.
        const QString glyph = QStringLiteral(":/images/glyph-%1").arg(commands[i].glyph);
        // An image that cannot be loaded is null and measures 0 by 0, so the size check also
        // proves that the resource exists.
        QCOMPARE(QImage(glyph + ".png").size(), QSize(16, 16));
        QCOMPARE(QImage(glyph + "@2x.png").size(), QSize(32, 32));
    }

    // The bar waits below the grid until it is asked for.
    QVERIFY(!m_bar->isVisible());
    QCOMPARE(findEdit()->accessibleName(), QStringLiteral("Suchen"));
    QCOMPARE(onlyMatchesBox()->text(), QStringLiteral("Nur &Treffer zeigen"));
    QCOMPARE(resultLabel()->textFormat(), Qt::PlainText);
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(m_bar->isVisible());
    // Both positions are mapped to the form, as the two widgets may have different parents. With
    // the grid's lower edge at y = 450, the bar must start at 450 or below, since the test is y >
    // 449.
    QVERIFY(m_bar->mapTo(m_form.get(), QPoint(0, 0)).y() > m_grid->mapTo(m_form.get(), QPoint(0, m_grid->height())).y() - 1);
}

void FindTest::accessKeysReachTheEditMenu()
{
    // The spy must be connected before the keys are sent, or it would miss the signal.
    QSignalSpy finds(m_form->Find, &QAction::triggered);
    press(Qt::Key_B, Qt::AltModifier);
    QTRY_VERIFY(m_form->Bearbeiten1->isVisible());
    // The letter goes straight to the open menu and without Alt, because an open popup takes the
    // keys itself.
    QTest::keyClick(m_form->Bearbeiten1, Qt::Key_S);
    QTRY_COMPARE(finds.count(), 1);
    QTRY_VERIFY(m_bar->isVisible());
}

// An empty "found" stands for a text that matches nothing; the test then expects the no-match
// state and does not look at the current article.
void FindTest::matchingRules_data()
{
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
    // Four rows match, and the first row is one of them. As the search starts on that row, it
    // stays there and reports match 1.
    QTest::newRow("the euro sign is in every price cell") << "€" << "Schraube M4" << "Treffer 1 von 4";
    QTest::newRow("price text without an amount") << "anfrage" << "Straße" << "Treffer 1 von 1";
    QTest::newRow("a letter and its combining accent are one letter") << "Du\u0308bel" << "Dübel 6mm"
                                                                      << "Treffer 1 von 1";
    // The escape takes exactly four hex digits, 1E9E, so the E after it is a letter of the word.
    QTest::newRow("capital sharp s finds ß") << "STRA\u1E9EE" << "Straße" << "Treffer 1 von 1";
    QTest::newRow("captions never match") << "Beschreibung" << "" << "Kein Treffer";
    QTest::newRow("a letter Windows-1252 cannot hold matches nothing") << "Dübeł" << "" << "Kein Treffer";
    QTest::newRow("a character outside Windows-1252 alone") << "→" << "" << "Kein Treffer";
}

void FindTest::matchingRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, found);
    QFETCH(QString, result);
    QVERIFY(load(cp1252(MatchingList)));
    // The search begins at the current row, so it is put on the first one; otherwise the match
    // numbers in the table would depend on where the load left it.
    m_grid->setCurrentIndex(m_grid->model()->index(0, 0));

    openFind(typed);
    QCOMPARE(m_bar->result(), result);
    QCOMPARE(m_bar->showsNoMatch(), found.isEmpty());
    if (!found.isEmpty()) {
        QCOMPARE(currentArticle(), found);
        // A find replaces the selection rather than adding to it, so exactly one row is selected.
        QCOMPARE(m_grid->selectionModel()->selectedRows().size(), 1);
    }
}

void FindTest::stepsWrapBothWays_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("articles"); // the current article after each step
    QTest::addColumn<QStringList>("results");

    // "Teil" is in articles 1, 3 and 4 of five.
    QTest::newRow("F3 goes on to the next and wraps to the top")
        << QStringList{"F3", "F3", "F3"} << QStringList{"Teil 3", "Teil 4", "Teil 1"}
        << QStringList{"Treffer 2 von 3", "Treffer 3 von 3", "Suche oben fortgesetzt"};
    // Going back from match 1 passes the top and lands on match 3, Teil 4. A step that wraps
    // reports the wrap in place of the count; the next two count down to 2 and 1.
    QTest::newRow("Shift+F3 goes back and wraps to the bottom")
        << QStringList{"Shift+F3", "Shift+F3", "Shift+F3"} << QStringList{"Teil 4", "Teil 3", "Teil 1"}
        << QStringList{"Suche unten fortgesetzt", "Treffer 2 von 3", "Treffer 1 von 3"};
    // These four steps go from match 1 to 2, 3, 2 and 1 without passing an end, so each one
    // reports a count.
    QTest::newRow("Enter and Shift+Enter in the field")
        << QStringList{"Enter", "Enter", "Shift+Enter", "Shift+Enter"}
        << QStringList{"Teil 3", "Teil 4", "Teil 3", "Teil 1"}
        << QStringList{"Treffer 2 von 3", "Treffer 3 von 3", "Treffer 2 von 3", "Treffer 1 von 3"};
    // Back from match 1 wraps to the bottom, and forward from there wraps to the top, so both
    // messages appear before the plain count.
    QTest::newRow("the buttons")
        << QStringList{"previous", "next", "next"} << QStringList{"Teil 4", "Teil 1", "Teil 3"}
        << QStringList{"Suche unten fortgesetzt", "Suche oben fortgesetzt", "Treffer 2 von 3"};
}

void FindTest::stepsWrapBothWays()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, articles);
    QFETCH(QStringList, results);
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\nTeil 3,3,,,,,,,,,\nTeil 4,4,,,,,,,,,\nMutter,5,,,,,,,,,\n"));

    openFind(QStringLiteral("teil"));
    QCOMPARE(currentArticle(), QStringLiteral("Teil 1"));
    QCOMPARE(m_bar->result(), QStringLiteral("Treffer 1 von 3"));
    // The steps build on each other: each starts from the match the one before it reached. A step
    // name that fits no branch presses nothing, so new names in the table need a branch here.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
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
        QCOMPARE(m_grid->selectionModel()->selectedRows().size(), 1);
    }
}

void FindTest::typingFindsFromTheCurrentRow_data()
{
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("result");

    QTest::newRow("the current row itself when it matches") << 2 << "Teil 3" << "Treffer 2 von 3";
    QTest::newRow("the next matching row below") << 1 << "Teil 3" << "Treffer 2 von 3";
    // Typing that has to go on from the top still reports the count; the message about a wrap
    // belongs to the steps.
    QTest::newRow("from the top when none is below") << 4 << "Teil 1" << "Treffer 1 von 3";
}

void FindTest::typingFindsFromTheCurrentRow()
{
    QFETCH(int, currentRow);
    QFETCH(QString, found);
    QFETCH(QString, result);
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\nTeil 3,3,,,,,,,,,\nTeil 4,4,,,,,,,,,\nMutter,5,,,,,,,,,\n"));
    m_grid->setCurrentIndex(m_grid->model()->index(currentRow, 0));

    // Each longer text is searched from the current row, that row included. From row 4, "t" and
    // "te" still match Mutter and stay there; "tei" does not, so the search goes on from the top
    // to Teil 1. From row 2 the search stays on Teil 3 for every letter instead of moving on with
    // each key.
    openFind(QStringLiteral("t"));
    typeText(findEdit(), QStringLiteral("eil"));
    QCOMPARE(currentArticle(), found);
    QCOMPARE(m_bar->result(), result);
}

void FindTest::countOfANewTextIsRightHoweverItIsSliced_data()
{
    QTest::addColumn<QString>("typed"); // at once, then key by key
    QTest::addColumn<QString>("more");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("afterF3");

    // "Artikel 7", 70 to 79, 700 to 799, 7000 to 7999 and 70000 to 79999
    QTest::newRow("a new text's count") << "artikel 7" << "" << "Artikel 7" << "Treffer 1 von 11111"
                                        << "Treffer 2 von 11111";
    // The matches are 77, 770 to 779, 7700 to 7799 and 77000 to 77999: 1 + 10 + 100 + 1000 = 1111.
    QTest::newRow("typing on while it is counted") << "artikel 7" << "7" << "Artikel 77" << "Treffer 1 von 1111"
                                                   << "Treffer 2 von 1111";
    // Nine backspaces remove the nine characters of "artikel 7" before the new text is typed. With
    // a single match, F3 comes round to the same row and so reports a wrap.
    QTest::newRow("another text while it is counted")
        << "artikel 7" << "\b\b\b\b\b\b\b\b\bN-299999" << "Artikel 299999" << "Treffer 1 von 1"
        << "Suche oben fortgesetzt";
    QTest::newRow("no row holds it") << "artikel x" << "" << "" << "Kein Treffer" << "Kein Treffer";
}

void FindTest::countOfANewTextIsRightHoweverItIsSliced()
{
    QFETCH(QString, typed);
    QFETCH(QString, more);
    QFETCH(QString, found);
    QFETCH(QString, result);
    QFETCH(QString, afterF3);
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(numberedArticles(300000)));

    press(Qt::Key_F, Qt::ControlModifier);
    // insert() changes the text once as a whole, so one search starts for it. The keys that follow
    // are sent without waiting for its count, which is how they can meet a count still under way.
    findEdit()->insert(typed);
    for (const QChar c : more) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(findEdit(), Qt::Key_Backspace);
        else
            typeText(findEdit(), QString(c));
    }
    // The retry keeps the event loop running, which a count done between events needs in order to
    // finish. Once it has settled, the F3 below can be checked at once.
    QTRY_COMPARE(m_bar->result(), result);
    if (!found.isEmpty())
        QCOMPARE(currentArticle(), found);
    press(Qt::Key_F3);
    QCOMPARE(m_bar->result(), afterF3);
}

// A new text while only matches are shown is counted between events on a long list; the rows
// of the last text stay until its count is done, then the new ones come in one step.
void FindTest::filterTakesANewTextsRowsInOneStep()
{
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(numberedArticles(300000)));
    press(Qt::Key_F, Qt::ControlModifier);
    findEdit()->insert(QStringLiteral("artikel 7"));
    onlyMatchesBox()->click();
    QTRY_COMPARE(m_bar->result(), QStringLiteral("11111 von 300000 Artikeln"));

    QList<int> shownCounts;
    QAbstractItemModel *model = m_grid->model();
    // The filter announces its new rows through layoutChanged. Recording the row count at each
    // signal catches states in between that the final check could not see.
    const auto connection = connect(model, &QAbstractItemModel::layoutChanged, this,
                                    [&] { shownCounts << model->rowCount(); });
    findEdit()->selectAll();
    findEdit()->insert(QStringLiteral("N-29999")); // pasted: one new text
    QTRY_COMPARE(m_bar->result(), QStringLiteral("11 von 300000 Artikeln"));
    // The lambda refers to local variables, while its context object is the test itself, which
    // outlives them. The connection must therefore end before this function does.
    disconnect(connection);
    QCOMPARE(model->rowCount(), 11);
    // The new text is in 29999 and in 299990 to 299999, which makes 11 rows. Any other number than
    // this or the old 11111 would be a half-counted list on screen.
    for (const int count : shownCounts)
        QVERIFY2(count == 11111 || count == 11, qPrintable(QString::number(count)));
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Artikel 29999"));
}

void FindTest::emptyFieldSelectsNothingNew()
{
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\nTeil 3,3,,,,,,,,,\n"));
    openFind(QStringLiteral("schr"));
    QCOMPARE(currentArticle(), QStringLiteral("Schraube"));
    // Select all and one Backspace empty the field in a single change, so no shorter text is
    // searched on the way that could move the current row.
    QTest::keyClick(findEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(findEdit(), Qt::Key_Backspace);
    QVERIFY(m_bar->text().isEmpty());
    QVERIFY(m_bar->result().isEmpty());
    QVERIFY(!m_bar->showsNoMatch());
    QCOMPARE(currentArticle(), QStringLiteral("Schraube"));
    QVERIFY(m_form->gridModel()->marks().empty());
}

void FindTest::noMatchTintsTheField()
{
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\n"));
    // Taken before any search, so that the end of the test can check that exactly this colour
    // comes back.
    const QColor normal = findEdit()->palette().color(QPalette::Base);
    // The shorter texts on the way lead from Teil 1 to Schraube; the final x matches nothing and
    // must leave the current row there.
    openFind(QStringLiteral("schraubex"));
    QCOMPARE(m_bar->result(), QStringLiteral("Kein Treffer"));
    QCOMPARE(currentArticle(), QStringLiteral("Schraube")); // no match moves nothing
    const QColor tinted = findEdit()->palette().color(QPalette::Base);
    QVERIFY(tinted != normal);
    QVERIFY(tinted.red() > 200 && tinted.green() < 160 && tinted.blue() < 160);
    // The tint is painted, not only set.
    const QImage field = findEdit()->grab().toImage();
    // Sampled near the right end at half height, where the short text does not reach, so the
    // colour is that of the background.
    const QColor inside = field.pixelColor(field.width() - 30, field.height() / 2);
    QVERIFY2(inside.red() > 200 && inside.green() < 160, qPrintable(inside.name()));

    QTest::keyClick(findEdit(), Qt::Key_Backspace);
    QCOMPARE(m_bar->result(), QStringLiteral("Treffer 1 von 1"));
    QCOMPARE(findEdit()->palette().color(QPalette::Base), normal);
    QVERIFY(!m_bar->showsNoMatch());
}

void FindTest::ctrlFInTheOpenBarSelectsItsText()
{
    QVERIFY(load("Teil 1,1,,,,,,,,,\n"));
    openFind(QStringLiteral("teil"));
    // The focus is moved away first; otherwise the check below would pass even if Ctrl+F did not
    // bring it back.
    m_grid->setFocus();
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(findEdit()->hasFocus());
    QCOMPARE(findEdit()->selectedText(), QStringLiteral("teil"));
}

void FindTest::filterShowsOnlyMatchesAndKeepsTheArticle()
{
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\nTeil 3,3,,,,,,,,,\nTeil 4,4,,,,,,,,,\nMutter,5,,,,,,,,,\n"));
    openFind(QStringLiteral("teil"));
    press(Qt::Key_F3);
    QCOMPARE(currentArticle(), QStringLiteral("Teil 3"));

    // The filter takes out the two rows without a match, and the current article moves from row 2
    // to row 1. It is therefore compared by its name and not by its row.
    onlyMatchesBox()->click();
    QCOMPARE(shownColumn(0), (QStringList{"Teil 1", "Teil 3", "Teil 4"}));
    QCOMPARE(m_bar->result(), QStringLiteral("3 von 5 Artikeln"));
    QCOMPARE(currentArticle(), QStringLiteral("Teil 3"));

    // Typing on filters again; the current article goes when it no longer matches.
    typeText(findEdit(), QStringLiteral(" 4"));
    QCOMPARE(shownColumn(0), QStringList{"Teil 4"});
    QCOMPARE(m_bar->result(), QStringLiteral("1 von 5 Artikeln"));
    QCOMPARE(currentArticle(), QStringLiteral("Teil 4"));
    // Widening the text brings rows back but does not return to the article that was current
    // before: Teil 4 still matches, so it stays.
    QTest::keyClick(findEdit(), Qt::Key_Backspace);
    QTest::keyClick(findEdit(), Qt::Key_Backspace);
    QCOMPARE(shownColumn(0), (QStringList{"Teil 1", "Teil 3", "Teil 4"}));
    QCOMPARE(currentArticle(), QStringLiteral("Teil 4"));

    // Filtered in the current order, and back.
    clickCaption(1);
    // The first click sorts by the number upwards, the second reverses it. The filter stays on, so
    // just 4, 3 and 1 are shown.
    clickCaption(1);
    QCOMPARE(shownColumn(0), (QStringList{"Teil 4", "Teil 3", "Teil 1"}));
    QCOMPARE(currentArticle(), QStringLiteral("Teil 4"));
    onlyMatchesBox()->click();
    // The whole list appears in the sorted order, 5 to 1, not in the order of the file.
    QCOMPARE(shownColumn(0), (QStringList{"Mutter", "Teil 4", "Teil 3", "Schraube", "Teil 1"}));
    QCOMPARE(currentArticle(), QStringLiteral("Teil 4"));
    QVERIFY(m_grid->viewport()->rect().contains(m_grid->visualRect(m_grid->currentIndex()).center()));
    // Matches are numbered in the order shown: Teil 4 is the last of the three in the file but the
    // first one here.
    QCOMPARE(m_bar->result(), QStringLiteral("Treffer 1 von 3"));
}

void FindTest::escapeEndsFilterAndMarksKeepsArticle()
{
    // The list is long enough for row 250 to lie far below the first screen. The checks can then
    // tell whether the grid scrolled to the article when the filter ended.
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
    QVERIFY(m_grid->hasFocus());
    QCOMPARE(currentArticle(), QStringLiteral("Sonderteil"));
    // Under the filter the article was row 0; with all rows back, the current index must follow it
    // to its place in the full list.
    QCOMPARE(m_grid->currentIndex().row(), 250);
    QVERIFY(m_grid->viewport()->rect().contains(m_grid->visualRect(m_grid->currentIndex()).center()));
    QVERIFY(m_form->gridModel()->marks().empty());

    // The close button does the same.
    press(Qt::Key_F, Qt::ControlModifier);
    onlyMatchesBox()->click();
    // No text was typed after reopening, so the single row also shows that the field kept "sonder"
    // while the bar was hidden.
    QCOMPARE(m_grid->model()->rowCount(), 1);
    m_bar->findChild<QToolButton *>(QStringLiteral("CloseButton"))->click();
    QVERIFY(!m_bar->isVisible());
    QCOMPARE(m_grid->model()->rowCount(), 300);
    QCOMPARE(currentArticle(), QStringLiteral("Sonderteil"));
}

void FindTest::stepsWorkWhileTheBarIsHidden()
{
    QVERIFY(load("Teil 1,1,,,,,,,,,\nSchraube,2,,,,,,,,,\nTeil 3,3,,,,,,,,,\n"));
    // Nothing to find yet: F3 asks for the text.
    press(Qt::Key_F3);
    QVERIFY(m_bar->isVisible());
    typeText(findEdit(), QStringLiteral("teil"));
    QTest::keyClick(findEdit(), Qt::Key_Escape);
    QVERIFY(!m_bar->isVisible());

    // The search starts from Teil 1, which typing had found. The three steps go down to Teil 3,
    // wrap to the top, and wrap back to the bottom, all without opening the bar or setting marks.
    press(Qt::Key_F3);
    QCOMPARE(currentArticle(), QStringLiteral("Teil 3"));
    press(Qt::Key_F3);
    QCOMPARE(currentArticle(), QStringLiteral("Teil 1"));
    press(Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(currentArticle(), QStringLiteral("Teil 3"));
    QVERIFY(!m_bar->isVisible());
    QVERIFY(m_form->gridModel()->marks().empty());
}

void FindTest::marksArePaintedBehindExactlyTheMatch()
{
    QVERIFY(load("Edelstahl,1,,,,,,,,,\nStahlnagel,2,,,,,,,,,\nKupfer,3,,,,,,,,,\n"));
    // Wide enough for the whole word, so that the text is not cut short and the measured widths
    // apply.
    m_grid->setColumnWidth(0, 150);
    openFind(QStringLiteral("stahl"));
    QCOMPARE(currentArticle(), QStringLiteral("Edelstahl"));
    m_grid->viewport()->repaint();
    const QImage image = m_grid->viewport()->grab().toImage();
    image.save(QDir::temp().filePath(QStringLiteral("find-marks.png")));
    // Cell rectangles are in logical pixels, the image is in device pixels. Each position is
    // multiplied by this ratio: at 1.5, x = 20 is read at pixel 30.
    const qreal ratio = image.devicePixelRatio();
    const QColor yellow(255, 255, 0);
    const QFontMetrics metrics(m_grid->font());

    struct Expected
    {
        int row;
        QString before; // text left of the mark
        QString marked;
    };
    for (const Expected &expected : {Expected{0, "Edel", "stahl"}, Expected{1, "", "Stahl"}}) {
        const QRect cell = m_grid->visualRect(m_grid->model()->index(expected.row, 0));
        int left = -1, right = -1;
        // The scan keeps the first and last yellow column. It looks at two heights, because at
        // half height the ink of a letter can hide the yellow that still shows near the top.
        // Without any yellow both ends stay -1.
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(int(x * ratio), int(cell.center().y() * ratio)) == yellow || image.pixelColor(int(x * ratio), int((cell.top() + 2) * ratio)) == yellow) {
                if (left < 0)
                    left = x;
                right = x;
            }
        // The text starts 2 pixels inside the cell. With the cell at 0, "Edel" 30 wide and "stahl"
        // 32 wide, the mark runs from 32 to 63; the last column is included, hence the - 1.
        const int markLeft = cell.left() + 2 + metrics.horizontalAdvance(expected.before);
        const int markRight = markLeft + metrics.horizontalAdvance(expected.marked) - 1;
        // One pixel of difference is allowed at either end for rounding of text widths and scaled
        // positions.
        QVERIFY2(qAbs(left - markLeft) <= 1 && qAbs(right - markRight) <= 1,
                 qPrintable(QStringLiteral("row %1: mark %2..%3, expected %4..%5")
                                .arg(expected.row).arg(left).arg(right).arg(markLeft).arg(markRight)));
    }

    // The selected row keeps its highlight and white text outside the mark.
    const QRect selected = m_grid->visualRect(m_grid->model()->index(0, 0));
    // The Active group applies although the focus is in the find field, because the highlight must
    // look the same while the user types there.
    const QColor highlight = m_grid->palette().color(QPalette::Active, QPalette::Highlight);
    const int edelRight = selected.left() + 2 + metrics.horizontalAdvance(QStringLiteral("Edel")) - 1;
    bool whiteInk = false;
    // One nearly white pixel among the letters of "Edel" is enough; smoothed edges are blends and
    // would not give pure white everywhere.
    for (int x = selected.left() + 2; x < edelRight; ++x)
        for (int y = selected.top(); y <= selected.bottom(); ++y) {
            const QColor ink = image.pixelColor(int(x * ratio), int(y * ratio));
            whiteInk |= ink.red() > 230 && ink.green() > 230 && ink.blue() > 230;
        }
    QVERIFY(whiteInk);
    // ... and dark letters on its mark.
    bool darkInk = false;
    // The mark begins one pixel after "Edel" ends. All three channels must be dark, so yellow
    // itself, with full red and green, does not count as ink.
    for (int x = edelRight + 1; x < edelRight + metrics.horizontalAdvance(QStringLiteral("stahl")); ++x)
        for (int y = selected.top(); y <= selected.bottom(); ++y) {
            const QColor ink = image.pixelColor(int(x * ratio), int(y * ratio));
            darkInk |= ink.red() < 80 && ink.green() < 80 && ink.blue() < 80;
        }
    QVERIFY(darkInk);
    // Close to the right edge there is no text, so the plain highlight must show there.
    QCOMPARE(image.pixelColor(int((selected.right() - 2) * ratio), int(selected.center().y() * ratio)), highlight);

    // Nothing is marked in the row that does not match, nor once the bar is closed.
    const QRect other = m_grid->visualRect(m_grid->model()->index(2, 0));
    for (int x = other.left(); x <= other.right(); ++x)
        QVERIFY(image.pixelColor(int(x * ratio), int(other.center().y() * ratio)) != yellow);
    QTest::keyClick(findEdit(), Qt::Key_Escape);
    // A new picture is needed, as the first one still shows the marks. Row 1 is checked because it
    // had a mark and is not the selected row.
    const QImage closed = m_grid->viewport()->grab().toImage();
    const QRect second = m_grid->visualRect(m_grid->model()->index(1, 0));
    for (int x = second.left(); x <= second.right(); ++x)
        QVERIFY(closed.pixelColor(int(x * ratio), int((second.top() + 2) * ratio)) != yellow);
}

void FindTest::countWithoutACurrentMatchSaysHowMany_data()
{
    QTest::addColumn<QByteArray>("articles");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("afterF3");

    // The current row is no match and so has no number to show; the bar gives the total alone. F3
    // then goes to the first match below, which does have a number.
    QTest::newRow("three") << QByteArray("Schraube,1,,,,,,,,,\nDubel 5,2,,,,,,,,,\nDubel 6,3,,,,,,,,,\nDubel 8,4,,,,,,,,,\n")
                           << "3 Treffer" << "Treffer 1 von 3";
    QTest::newRow("one") << QByteArray("Schraube,1,,,,,,,,,\nDubel 5,2,,,,,,,,,\n") << "1 Treffer" << "Treffer 1 von 1";
}

void FindTest::countWithoutACurrentMatchSaysHowMany()
{
    QFETCH(QByteArray, articles);
    QFETCH(QString, result);
    QFETCH(QString, afterF3);
    // The first list holds no match, so the count after the second load can come only from the new
    // rows and the text kept in the field.
    QVERIFY(load("Mutter,1,,,,,,,,,\n"));
    openFind(QStringLiteral("dubel"));
    QCOMPARE(m_bar->result(), QStringLiteral("Kein Treffer"));
    // A new list starts on its first article, which is no match.
    QVERIFY(load(articles));
    QCOMPARE(currentArticle(), QStringLiteral("Schraube"));
    QCOMPARE(m_bar->result(), result);
    m_grid->setFocus();
    press(Qt::Key_F3);
    QCOMPARE(currentArticle(), QStringLiteral("Dubel 5"));
    QCOMPARE(m_bar->result(), afterF3);
}

void FindTest::countFollowsTheRowsOfALoad()
{
    QVERIFY(load("Teil,1,,,,,,,,,\n"));
    openFind(QStringLiteral("artikel"));
    QCOMPARE(m_bar->result(), QStringLiteral("Kein Treffer"));

    const QString path = writeList(*m_dir, numberedArticles(30000), QStringLiteral("lang.txt"));
    QStringList stale;
    int looks = 0;
    QTimer watcher;
    // The timer can fire only when the load returns to the event loop, so each look sees what a
    // user could see between two portions of rows.
    watcher.setInterval(1);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const int shown = m_grid->model()->rowCount();
        // Fewer than two rows may still be the old list, whose one row does not match, so the
        // expected text would not apply.
        if (shown < 2)
            return;
        ++looks;
        // Every article matches: the count is the number of rows on screen.
        const QString expected = QStringLiteral("Treffer 1 von %1").arg(shown);
        // Mismatches are collected rather than checked here: a failing QCOMPARE would return from
        // the lambda alone and let the test run on.
        if (m_bar->result() != expected)
            stale << m_bar->result() + QStringLiteral(" / ") + expected;
    });
    ResultAtMessage atMessage(m_bar);
    const LoadResult loaded = loadThroughWindow(*m_form, path, [&] { watcher.start(); });
    watcher.stop();
    QVERIFY(loaded.answered);
    // Without several looks during the load, an empty list of mismatches would prove nothing.
    QVERIFY(looks > 2);
    QVERIFY2(stale.isEmpty(), qPrintable(stale.join(QLatin1Char('\n'))));
    // The count must be complete when the closing message appears, not just some time after it.
    QCOMPARE(atMessage.result, QStringLiteral("Treffer 1 von 30000"));
}

int main(int argc, char *argv[])
{
    // The application object must exist before any widget is made, and being declared first it is
    // destroyed last, after the test.
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    FindTest test;
    // The result is the number of failed tests, so the process ends with 0 only when all have
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "FindTest.moc"
