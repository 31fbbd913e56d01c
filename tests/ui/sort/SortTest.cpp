// Sorting by a caption click, as a user works with a long list.

#include "GridWindowTest.h"

// Clicks the captions of a real window and checks the rows, the sort indicator and the current
// article. Clicks on one caption go round ascending, descending and file order. Short lists are
// compared straight after the click; the long shuffled ones are sorted on another thread, so those
// tests wait until the form no longer reports work.
class SortTest : public GridWindowTest
{
    Q_OBJECT

private slots:
    // QtTest runs a slot once for each row that the slot of the same name with "_data" adds, so
    // the two names must stay paired.
    void sortOrders_data();
    void sortOrders();
    void sortKeepsTheCurrentArticleInView();
    void quickCaptionClicksEachCount_data();
    void quickCaptionClicksEachCount();
    void eventsRunWhileALongSortIsAtWork();
    void clickOrLoadDuringASortEndsInTheRightOrder_data();
    void clickOrLoadDuringASortEndsInTheRightOrder();
    void modelStaysConsistentThroughASortFinishedElsewhere();
};

// Column numbers are the grid's, not the file's: grid columns 4 and 5 show the ninth and tenth
// cell of a line, which is why the price rows have so many commas before the amount.
void SortTest::sortOrders_data()
{
    QTest::addColumn<QByteArray>("articles");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");  // column 0 after the first click
    QTest::addColumn<QStringList>("descending"); // ... the second

    QTest::newRow("text ignores case and accents, ä as a")
        << cp1252("Zange,,,,,,,,,,\näpfel,,,,,,,,,,\nAmpel,,,,,,,,,,\nbirne,,,,,,,,,,\n") << 0
        << QStringList{"Ampel", "äpfel", "birne", "Zange"} << QStringList{"Zange", "birne", "äpfel", "Ampel"};
    // Compared as "strasse 1", the ß name falls between "Strasb" and "Strast" (b, s, t as sixth
    // letter) and before "Strasse 2", because 1 comes before 2.
    QTest::newRow("ß sorts as ss")
        << cp1252("Strasse 2,,,,,,,,,,\nStraße 1,,,,,,,,,,\nStrast,,,,,,,,,,\nStrasb,,,,,,,,,,\n") << 0
        << QStringList{"Strasb", "Straße 1", "Strasse 2", "Strast"}
        << QStringList{"Strast", "Strasse 2", "Straße 1", "Strasb"};
    // M4 comes before M10 because 4 is less than 10, though as plain text "1" sorts before "4".
    // The hyphen in A-9 is no minus sign: 9 still comes before 10.
    QTest::newRow("digit runs by their number")
        << QByteArray("a,M10,,,,,,,,,\nb,M4,,,,,,,,,\nc,A-10,,,,,,,,,\nd,A-9,,,,,,,,,\n") << 1
        << QStringList{"d", "c", "b", "a"} << QStringList{"a", "b", "c", "d"};
    // Descending is not ascending read backwards: a and d share x, b and e share y, and each pair
    // keeps its file order. The empty c stays at the end both times.
    QTest::newRow("ties keep file order both ways, empty cells last both ways")
        << QByteArray("a,,x,,,,,,,,\nb,,y,,,,,,,,\nc,,,,,,,,,,\nd,,x,,,,,,,,\ne,,y,,,,,,,,\n") << 2
        << QStringList{"a", "d", "b", "e", "c"} << QStringList{"b", "e", "a", "d", "c"};
    // Ascending gives -5, 99,9 and 1.234,50, then the texts Abruf and auf Anfrage, then the empty
    // cell. Descending turns amounts and texts round but leaves the empty e last. The backslash
    // keeps a decimal comma inside its cell.
    QTest::newRow("amounts by value, thousands dots, minus and the rest after them")
        << QByteArray("a,,,,,,,,1.234\\,50,,\nb,,,,,,,,auf Anfrage,,\nc,,,,,,,,-5,,\nd,,,,,,,,99\\,9,,\n"
                      "e,,,,,,,,,,\nf,,,,,,,,Abruf,,\n")
        << 4 << QStringList{"c", "d", "a", "f", "b", "e"} << QStringList{"b", "f", "a", "d", "c", "e"};
    QTest::newRow("second price column alike") << QByteArray("a,,,,,,,,,10,\nb,,,,,,,,,9,\nc,,,,,,,,,10,\n") << 5
                                               << QStringList{"b", "a", "c"} << QStringList{"a", "c", "b"};
}

void SortTest::sortOrders()
{
    QFETCH(QByteArray, articles);
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    QFETCH(QStringList, descending);
    QVERIFY(load(articles));
    // Taken before the first click, as the order that the third click must bring back.
    const QStringList fileOrder = shownColumn(0);
    QHeaderView *captions = m_grid->horizontalHeader();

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
    // The click above left the first column ascending, so a second click there would mean
    // descending. A click on a different caption must start over instead.
    clickCaption(column == 0 ? 1 : 0);
    QCOMPARE(captions->sortIndicatorSection(), column == 0 ? 1 : 0);
    QCOMPARE(captions->sortIndicatorOrder(), Qt::AscendingOrder);
}

// The second column counts down from 1000, so ascending turns the list round: "Teil 7" holds 993
// and moves from row 7 to row 492. Descending and file order both put it back on row 7. After
// every click it must still be current, selected and visible.
void SortTest::sortKeepsTheCurrentArticleInView()
{
    QByteArray articles;
    for (int i = 0; i < 500; ++i)
        articles += "Teil " + QByteArray::number(i) + "," + QByteArray::number(1000 - i) + ",,,,,,,,,\n";
    QVERIFY(load(articles));
    m_grid->setCurrentIndex(m_grid->model()->index(7, 0));
    for (int click = 0; click < 3; ++click) {
        clickCaption(1);
        QCOMPARE(currentArticle(), QStringLiteral("Teil 7"));
        QVERIFY(m_grid->selectionModel()->isRowSelected(m_grid->currentIndex().row(), {}));
        QVERIFY(m_grid->viewport()->rect().contains(m_grid->visualRect(m_grid->currentIndex()).center()));
    }
    QCOMPARE(m_grid->currentIndex().row(), 7);
}

void SortTest::quickCaptionClicksEachCount_data()
{
    QTest::addColumn<QString>("clicks"); // D: two clicks, the second a double-click; C: one click
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("indicator"); // -1: none, else Qt::SortOrder

    QTest::newRow("two quick clicks sort descending") << "D" << QStringList{"c", "b", "a"} << int(Qt::DescendingOrder);
    // D counts as two clicks and C as one, so this is the third step of the cycle. The file order
    // b, c, a differs from both sorted orders, so no result can be mistaken for another.
    QTest::newRow("three quick clicks bring back file order") << "DC" << QStringList{"b", "c", "a"} << -1;
    QTest::newRow("four quick clicks sort ascending again") << "DD" << QStringList{"a", "b", "c"} << int(Qt::AscendingOrder);
}

void SortTest::quickCaptionClicksEachCount()
{
    QFETCH(QString, clicks);
    QFETCH(QStringList, shown);
    QFETCH(int, indicator);
    QVERIFY(load("b,2,,,,,,,,,\nc,3,,,,,,,,,\na,1,,,,,,,,,\n"));
    // As a window system reports them: through the window, where Qt makes the second of two
    // quick clicks a double-click.
    QHeaderView *captions = m_grid->horizontalHeader();
    // The middle of the first caption, converted to the form's coordinates because the events go
    // to the window and not to the header.
    const QPoint at = captions->viewport()->mapTo(
        m_form.get(), QPoint(captions->sectionViewportPosition(0) + captions->sectionSize(0) / 2, captions->height() / 2));
    for (const QChar click : clicks) {
        if (click == QLatin1Char('D'))
            QTest::mouseDClick(m_form->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        else
            QTest::mouseClick(m_form->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Compared without a wait: a list this short has to be sorted within the click itself.
    QCOMPARE(shownColumn(0), shown);
    QCOMPARE(captions->isSortIndicatorShown(), indicator >= 0);
    if (indicator >= 0)
        QCOMPARE(int(captions->sortIndicatorOrder()), indicator);
}

void SortTest::eventsRunWhileALongSortIsAtWork()
{
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(shuffledArticles(LongListRows)));
    TForm1 *commands = m_form.get();
    int ticksWhileSorting = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // Counts only ticks that fall within the work, as proof that the event loop kept turning.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileSorting += commands->working() ? 1 : 0; });
    EventWitness keys(QEvent::KeyPress, [&] { return commands->working(); });
    m_grid->installEventFilter(&keys);
    ticker.start();

    // The sort's result waits until the window has been seen answering: the sort on every
    // core may be done before a busy machine gave the window a turn.
    HeldResults held;
    m_grid->setFocus();
    clickCaption(0);
    // The click returns at once: the caption shows the sort, the rows follow, the pointer is busy.
    QVERIFY(commands->working());
    QVERIFY(m_grid->horizontalHeader()->isSortIndicatorShown());
    // The indicator changes with the click, but the rows keep their file order until the finished
    // sort is taken over.
    QVERIFY(m_form->gridModel()->rowOrder().isFileOrder());
    QVERIFY(QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor);
    // Posted rather than sent, so the key reaches the grid only if the event loop runs during the
    // sort. Qt owns the event from here and deletes it.
    QCoreApplication::postEvent(m_grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    QTRY_VERIFY_WITH_TIMEOUT(ticksWhileSorting >= 2 && keys.seenWhile == 1, 20000);
    // Still at work, since the result is held: the ticks and the key above really came during the
    // sort.
    QVERIFY(commands->working());
    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(!commands->working(), 20000);
    ticker.stop();
    QVERIFY2(ticksWhileSorting >= 2, qPrintable(QString::number(ticksWhileSorting)));
    QCOMPARE(keys.seenWhile, 1);
    QVERIFY(!QGuiApplication::overrideCursor());

    const QStringList names = shownColumn(0);
    QCOMPARE(names.size(), LongListRows);
    // Names sort by their number, so row i must show "Teil i". Every 997th row is compared, and
    // the last one separately because the steps may miss it.
    for (int i = 0; i < names.size(); i += 997)
        QCOMPARE(names[i], QStringLiteral("Teil %1").arg(i));
    QCOMPARE(names.last(), QStringLiteral("Teil %1").arg(LongListRows - 1));
}

void SortTest::clickOrLoadDuringASortEndsInTheRightOrder_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("indicatorSection"); // -1: none
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");

    // Numbers run from 0 to LongListRows - 1, so this name comes first in descending order.
    const QString last = QStringLiteral("Teil %1").arg(LongListRows - 1);
    QTest::newRow("the same caption again: descending") << "same" << 0 << last << "Teil 0";
    QTest::newRow("the same caption twice more: file order") << "same twice" << -1 << "Teil 0"
                                                              << QStringLiteral("Teil %1").arg((LongListRows - 1) * 7919LL % LongListRows);
    // First and last name are the same as in file order above; only the indicator section, 1
    // against -1, tells the two cases apart. LL keeps the product from overflowing an int with a
    // long list.
    QTest::newRow("another caption: sorted by that one") << "other" << 1 << "Teil 0" << QStringLiteral("Teil %1").arg((LongListRows - 1) * 7919LL % LongListRows);
    // The new file has b before a, so a sort left over from the old list would show as a first.
    QTest::newRow("a new load: its file order") << "load" << -1 << "b" << "a";
}

void SortTest::clickOrLoadDuringASortEndsInTheRightOrder()
{
    QFETCH(QString, then);
    QFETCH(int, indicatorSection);
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(shuffledArticles(LongListRows)));
    TForm1 *commands = m_form.get();

    clickCaption(0);
    // Without this check the next action might come after the sort had ended, and the test would
    // prove nothing.
    QVERIFY(commands->working());
    if (then == "same") {
        // The running sort is not stopped. When its ascending result arrives, the direction no
        // longer fits, and the finished column sort is used to make the descending order.
        clickCaption(0);
    } else if (then == "same twice") {
        clickCaption(0);
        // The third click asks for file order, which stops the running sort and shows the rows at
        // once.
        clickCaption(0);
    } else if (then == "other") {
        clickCaption(1);
    } else {
        const QString newer = writeList(*m_dir, "b,1,,,,,,,,,\na,2,,,,,,,,,\n", QStringLiteral("neu.txt"));
        ModalAnswerer answerer;
        QString message;
        // The answer is prepared before the load, whose closing message is modal and would
        // otherwise stay open.
        answerer.thenMessage(&message);
        m_form->loadPriceListFile(newer);
        QVERIFY(waitUntilLoaded(*m_form));
        QVERIFY(answerer.allAnswered());
        QCOMPARE(message, QStringLiteral("2 Daten wurden eingelesen!"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!commands->working(), 20000);
    // Events go on for a moment, so a late result of an abandoned sort would still change the rows
    // before they are checked.
    QTest::qWait(20); // nothing more arrives
    QHeaderView *captions = m_grid->horizontalHeader();
    QCOMPARE(captions->isSortIndicatorShown(), indicatorSection >= 0);
    if (indicatorSection >= 0)
        QCOMPARE(captions->sortIndicatorSection(), indicatorSection);
    QCOMPARE(m_grid->model()->index(0, 0).data().toString(), firstName);
    QCOMPARE(m_grid->model()->index(m_grid->model()->rowCount() - 1, 0).data().toString(), lastName);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void SortTest::modelStaysConsistentThroughASortFinishedElsewhere()
{
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(shuffledArticles(LongListRows)));
    // Attached after the load, so it checks the model's signals during the sorts only, and reports
    // a breach as a test failure.
    QAbstractItemModelTester tester(m_form->gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_grid->setCurrentIndex(m_grid->model()->index(100, 0));
    // The list is shuffled, so the name in row 100 is read rather than assumed; the sort must
    // carry it along to its new row.
    const QString current = currentArticle();
    clickCaption(0);
    QVERIFY(m_form->working());
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->working(), 20000);
    QVERIFY(!m_form->gridModel()->rowOrder().isFileOrder());
    QCOMPARE(currentArticle(), current);
    clickCaption(0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->working(), 20000);
    QCOMPARE(m_grid->model()->index(0, 0).data().toString(), QStringLiteral("Teil %1").arg(LongListRows - 1));
    // The tester fails inside the model's signals, which cannot leave this function, so its
    // verdict is asked for here.
    QVERIFY(!QTest::currentTestFailed());
}

int main(int argc, char *argv[])
{
    // The application object must exist before any widget, and as the first local it is also
    // destroyed last.
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    SortTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SortTest.moc"
