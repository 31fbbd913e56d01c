// Selecting and copying, through the main window's own menu and keys, as a user works with a
// long list.

#include "GridWindowTest.h"

// Drives the main window through the helpers it inherits from GridWindowTest and compares the
// clipboard with exact text. A copy from the grid starts with CopiedCaptions, followed by one line
// a row with tabs between the cells. The tests cover selections in the shown order, select all, a
// long copy that leaves the event loop running, and lists without articles.
class CopyTest : public GridWindowTest
{
    Q_OBJECT

private slots:
    void copiedText_data();
    void copiedText();
    void selectAllAndCopyTakeEveryShownRow();
    void eventsRunWhileALongCopyIsAtWork();
    void listWithoutArticlesCopiesNoEmptyRow_data();
    void listWithoutArticlesCopiesNoEmptyRow();
};

void CopyTest::copiedText_data()
{
    QTest::addColumn<int>("sortClicks"); // on the number column
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("copied"); // without the captions' line

    QTest::newRow("a selection in file order") << 0 << "" << 1 << 2
                                               << "Mutter M4\t2\tStahl verzinkt\t\t0,10 € \t\nDübel\t3\tNylon\t\t\t1,99 € \n";
    QTest::newRow("one row, tab and line break in a cell become spaces")
        << 0 << "" << 3 << 3 << "Kabel 3 m\t4\tWeiß\tRolle  frei\t\t\n";
    QTest::newRow("sorted descending, in the shown order")
        << 2 << "" << 0 << 1 << "Kabel 3 m\t4\tWeiß\tRolle  frei\t\t\nDübel\t3\tNylon\t\t\t1,99 € \n";
    // The match ignores case: "m" finds "Schraube M4" by its capital letter, while the row of
    // "Dübel" and "Nylon" has no m and drops out.
    QTest::newRow("filtered") << 0 << "m" << 0 << 2
                              << "Schraube M4\t1\tEdelstahl\t\t4,95 € \t5,89 € \nMutter M4\t2\tStahl verzinkt\t\t0,10 € \t\n"
                                 "Kabel 3 m\t4\tWeiß\tRolle  frei\t\t\n";
}

void CopyTest::copiedText()
{
    QFETCH(int, sortClicks);
    QFETCH(QString, filter);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, copied);
    // A backslash keeps a comma inside its field, so 4\,95 is one price. The tab in "Rolle\t frei"
    // becomes a space beside the one already there, hence two spaces in the expected text.
    QVERIFY(load(cp1252("Schraube M4,1,Edelstahl,,,,,,4\\,95,5\\,89,\n"
                        "Mutter M4,2,Stahl verzinkt,,,,,,0\\,10,,\n"
                        "Dübel,3,Nylon,,,,,,,1\\,99,\n"
                        "Kabel 3 m,4,Weiß,Rolle\t frei,,,,,,,\n")));
    for (int click = 0; click < sortClicks; ++click)
        clickCaption(1);
    if (!filter.isEmpty()) {
        openFind(filter);
        onlyMatchesBox()->click();
        // The find field has the focus after the typing, and there Ctrl+C would copy the field's
        // own text.
        m_grid->setFocus();
    }
    // Emptied first, so that the text of an earlier data row cannot pass for this one's.
    QGuiApplication::clipboard()->clear();
    selectShownRows(first, last);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), CopiedCaptions + copied);
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain;charset=utf-8")),
             (CopiedCaptions + copied).toUtf8());
}

void CopyTest::selectAllAndCopyTakeEveryShownRow()
{
    QVERIFY(load("a,3,,,,,,,,,\nb,1,,,,,,,,,\nc,2,,,,,,,,,\n"));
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

void CopyTest::eventsRunWhileALongCopyIsAtWork()
{
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(shuffledArticles(LongListRows)));
    TForm1 *commands = m_form.get();
    int ticksWhileCopying = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // Only ticks that fall into the copy count; those before and after it add nothing.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileCopying += commands->working() ? 1 : 0; });
    // Neither Ctrl+A nor Ctrl+C is counted, as no copy is at work when they arrive. That leaves
    // the End key posted below, so the count must be exactly 1.
    EventWitness keys(QEvent::KeyPress, [&] { return commands->working(); });
    m_grid->installEventFilter(&keys);

    m_grid->setFocus();
    press(Qt::Key_A, Qt::ControlModifier);
    // Every row in one range, however many there are.
    QCOMPARE(m_grid->selectionModel()->selection().size(), 1);
    ticker.start();
    // The copied text waits until the window has been seen answering: it may be made before a
    // busy machine gave the window a turn.
    HeldResults held;
    press(Qt::Key_C, Qt::ControlModifier);
    QVERIFY(commands->working());
    QVERIFY(QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor);
    // Posted, not sent: the key reaches the grid only if the event loop runs during the copy. Qt
    // owns and deletes the posted event.
    QCoreApplication::postEvent(m_grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier));
    QTRY_VERIFY_WITH_TIMEOUT(ticksWhileCopying >= 1 && keys.seenWhile == 1, 20000);
    QVERIFY(commands->working());
    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(!commands->working(), 20000);
    ticker.stop();
    QVERIFY2(ticksWhileCopying >= 1, qPrintable(QString::number(ticksWhileCopying)));
    QCOMPARE(keys.seenWhile, 1);
    QVERIFY(!QGuiApplication::overrideCursor());

    const QString text = QGuiApplication::clipboard()->text();
    QCOMPARE(text.count(QLatin1Char('\n')), LongListRows + 1);
    // The numbers run in file order while the names jump by 7919, so these two lines show that the
    // copy keeps the file's order.
    QVERIFY(text.startsWith(CopiedCaptions + QStringLiteral("Teil 0\tN-0\t\t\t\t\nTeil 7919\tN-1\t")));
    QVERIFY(text.endsWith(QStringLiteral("\tN-%1\t\t\t\t\n").arg(LongListRows - 1)));
}

void CopyTest::listWithoutArticlesCopiesNoEmptyRow_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("copied");

    QTest::newRow("only the caption line: the captions alone") << Captions << CopiedCaptions;
    QTest::newRow("an empty file: nothing, the clipboard keeps its text") << QByteArray() << "vorher";
}

void CopyTest::listWithoutArticlesCopiesNoEmptyRow()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, copied);
    QFile list(m_dir->filePath(QStringLiteral("leer.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(file);
    list.close();
    QVERIFY(loadThroughWindow(*m_form, list.fileName()).answered);
    // The model has a row even without articles, so copying whatever is selected would add an
    // empty line.
    QCOMPARE(m_grid->model()->rowCount(), 1); // the designed empty row

    // A known text tells a copy that leaves the clipboard alone from one that empties it.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    m_grid->setFocus();
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

int main(int argc, char *argv[])
{
    // Created before the test object and so destroyed after it, because widgets must not outlive
    // the application.
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    CopyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CopyTest.moc"
