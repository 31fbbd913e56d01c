// Dropped files, and finding, sorting and copying while a list loads or a newer one takes
// over.

#include "GridWindowTest.h"

// These tests drive the main window while a list is being read, and check which load wins and what
// the user may do meanwhile. Lists are written to the test's folder and mostly read through
// loadThroughWindow, whose callback runs while the load is under way. The callback either looks at
// the window directly or starts a 1 ms timer that waits for enough rows and then acts once. What
// the timer sees goes into local variables, which the test compares after the load has been
// answered. Each timer is stopped before those checks, because its lambda refers to the test's
// locals.
class LoadRacesTest : public GridWindowTest
{
    Q_OBJECT

private slots:
    void drops_data();
    void drops();
    void dropDuringALoadTakesOver();
    void duringALoadFindAndCopyWorkSortAndFilterWait();
    void newLoadStartsInFileOrderWithTheFilterOff();
    void modelStaysConsistentThroughLoadSortFilterAndNewerLoad();
    void captionClickDuringALoad_data();
    void captionClickDuringALoad();
};

// Each row pairs a kind of dropped data, which drops() turns into mime data, with whether the
// window should take it. Only a single local file is accepted, and a host part is tolerated only
// when it is "localhost".
void LoadRacesTest::drops_data()
{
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

// Sends a drag and a drop to the window itself, without a real mouse drag, then checks either the
// finished load or that nothing happened at all.
void LoadRacesTest::drops()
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

    // The answer is queued before the drop, because the message box is modal and must be answered
    // while it is open. For refused drops it is queued as well: if it is still unanswered at the
    // end, no box has appeared.
    ModalAnswerer answerer;
    QString message;
    answerer.thenMessage(&message);
    // The events go to the form, so the centre of the grid is translated into the form's
    // coordinates.
    const QPoint at = m_grid->mapTo(m_form.get(), m_grid->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &enter);
    // The drag must already be judged correctly on entering, since that is what tells the user
    // whether a drop is possible. The drop event is judged separately below.
    QCOMPARE(enter.isAccepted(), accepted);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &drop);
    QCOMPARE(drop.isAccepted(), accepted);

    if (accepted) {
        QTRY_VERIFY(answerer.allAnswered());
        QCOMPARE(message, QStringLiteral("2 Daten wurden eingelesen!"));
        QCOMPARE(shownColumn(0), (QStringList{"Teil 1", "Teil 2"}));
        QCOMPARE(m_form->StatusBar1->currentMessage(), QStringLiteral("Daten wurden erfolgreich eingelesen. :-)"));
        // The file dialog offers the dropped file next time, as if it had been chosen there.
        QString offered;
        // This answer only reads the file name preselected in the dialog and then cancels, so the
        // list already shown stays.
        answerer.then([&](QWidget *modal) {
            offered = qobject_cast<QFileDialog *>(modal)->selectedFiles().value(0);
            qobject_cast<QDialog *>(modal)->reject();
        });
        m_form->LoadPreisliste->trigger();
        QVERIFY(waitUntilLoaded(*m_form));
        QVERIFY(answerer.allAnswered());
        QCOMPARE(QFileInfo(offered).fileName(), QFileInfo(path).fileName());
    } else {
        // The short wait lets a wrongly started load or message box show up before the checks. An
        // untouched grid has one row with an empty first cell, hence the row count of 1 instead of
        // 0.
        QTest::qWait(50);
        QVERIFY(!answerer.allAnswered());
        QCOMPARE(m_grid->model()->rowCount(), 1);
        QVERIFY(m_grid->model()->index(0, 0).data().toString().isEmpty());
    }
}

// Drops a short list while a long one is still being read. The single message must belong to the
// short list, and none of the 5000 long rows may remain.
void LoadRacesTest::dropDuringALoadTakesOver()
{
    const QString longPath = writeList(*m_dir, numberedArticles(5000), QStringLiteral("lang.txt"));
    const QString shortPath = writeList(*m_dir, "Teil 1,1,,,,,,,,,\n", QStringLiteral("kurz.txt"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(shortPath)});
    bool dropAccepted = false;
    int rowsWhenDropped = 0;
    QTimer dropper;
    dropper.setInterval(1);
    QObject::connect(&dropper, &QTimer::timeout, [&] {
        // The drop waits until 100 rows are in the table, so that the first load is really under
        // way. rowsWhenDropped doubles as the mark that the drop has been made, and it is set
        // before the events are sent, so a further timeout does nothing.
        if (rowsWhenDropped > 0 || m_form->gridModel()->table().rowCount() < 100)
            return;
        rowsWhenDropped = m_form->gridModel()->table().rowCount();
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &enter);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_form.get(), &drop);
        dropAccepted = enter.isAccepted() && drop.isAccepted();
    });
    const LoadResult result = loadThroughWindow(*m_form, longPath, [&] { dropper.start(); });
    dropper.stop();
    QVERIFY(dropAccepted);
    QVERIFY(result.answered);
    QCOMPARE(result.message, QStringLiteral("1 Daten wurden eingelesen!"));
    QCOMPARE(shownColumn(0), QStringList{"Teil 1"});
}

// Runs find, filter, sort and copy in a single timeout in the middle of a load, then checks that
// find and copy worked on the rows read so far, while filter and sort had to wait for the end.
void LoadRacesTest::duringALoadFindAndCopyWorkSortAndFilterWait()
{
    const QString path = writeList(*m_dir, numberedArticles(20000));
    bool done = false;
    QString foundArticle, result;
    int rowsRead = 0, copiedLines = 0;
    bool sortIndicator = true, fileOrder = false, filterEnabled = true;
    QTimer watcher;
    watcher.setInterval(1);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // With 300 rows read, "Artikel 12" is certainly there, as numbering starts at 0. A list of
        // 20000 leaves time to get here before the load ends.
        if (done || m_form->gridModel()->rowCount() < 300)
            return;
        done = true;
        m_form->Find->trigger();
        typeText(findEdit(), QStringLiteral("artikel 12"));
        foundArticle = currentArticle();
        result = m_bar->result();
        filterEnabled = onlyMatchesBox()->isEnabled();
        // The box is disabled at this point, so the click must have no effect. That the filter is
        // still off after the load is checked further down.
        onlyMatchesBox()->click();
        // The first click asks for ascending order, the second for descending. Descending can be
        // told from file order later, because it puts "Artikel 19999" on top.
        clickCaption(1);
        clickCaption(1);
        sortIndicator = m_grid->horizontalHeader()->isSortIndicatorShown()
                        && m_grid->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
        fileOrder = m_form->gridModel()->rowOrder().isFileOrder();
        m_form->SelectAll->trigger();
        m_form->Copy->trigger();
        // The rows are counted right after copying, in the same timeout, so the count can be
        // compared with the clipboard. Later it would include rows that came in after the copy.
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
    // Fewer than 20000 rows shows that the actions really ran during the load and not after it.
    QVERIFY2(rowsRead >= 300 && rowsRead < 20000, qPrintable(QString::number(rowsRead)));
    // The clipboard has one line more than there are rows, for the captions: 300 rows would give
    // 301 line ends.
    QCOMPARE(copiedLines, rowsRead + 1);

    // Once the list is read, the kept sort is applied, and the filter works on the whole list.
    QCOMPARE(m_grid->model()->index(0, 0).data().toString(), QStringLiteral("Artikel 19999"));
    QCOMPARE(m_grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(onlyMatchesBox()->isEnabled());
    QVERIFY(!m_bar->onlyMatches());
    // "Artikel 12", 120 to 129, 1200 to 1299 and 12000 to 12999
    QVERIFY2(m_bar->result().endsWith(QStringLiteral(" von 1111")), qPrintable(m_bar->result()));
    // The same click that did nothing during the load now filters, and the result text changes
    // from a position among the matches to matches out of all articles.
    onlyMatchesBox()->click();
    QCOMPARE(m_grid->model()->rowCount(), 1111);
    QCOMPARE(m_bar->result(), QStringLiteral("1111 von 20000 Artikeln"));
    clickCaption(0);
    QVERIFY(m_grid->horizontalHeader()->isSortIndicatorShown());
}

// Leaves a sort and a filter behind, then looks at the window from within the next load. Both must
// be gone by then, while the search text stays and is applied to the new list.
void LoadRacesTest::newLoadStartsInFileOrderWithTheFilterOff()
{
    QVERIFY(load(numberedArticles(3000)));
    clickCaption(1);
    clickCaption(1);
    openFind(QStringLiteral("artikel 29"));
    onlyMatchesBox()->click();
    // "artikel 29" matches 29, 290 to 299 and 2900 to 2999, which makes 1 + 10 + 100 = 111 rows.
    QCOMPARE(m_grid->model()->rowCount(), 111);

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
    // The new articles are called "Teil", so the kept search text matches none. All 3000 rows show
    // nevertheless, because the filter is off.
    QCOMPARE(m_bar->result(), QStringLiteral("Kein Treffer"));
}

// Takes the model through sorting, filtering and an interrupted load while Qt's model tester
// watches its signals.
void LoadRacesTest::modelStaysConsistentThroughLoadSortFilterAndNewerLoad()
{
    // In this mode the tester reports a breach as a test failure but cannot leave this function,
    // so currentTestFailed() is asked explicitly after each stage.
    QAbstractItemModelTester tester(m_form->gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(load(numberedArticles(2000)));
    // A current cell makes the view hold a persistent index, which the model has to keep right
    // whenever rows move or vanish.
    m_grid->setCurrentIndex(m_grid->model()->index(500, 0));
    clickCaption(0);
    clickCaption(0);
    openFind(QStringLiteral("artikel 1"));
    onlyMatchesBox()->click();
    // The search text changes while the filter is on. The filter is then switched off, the order
    // changed and the filter switched on again, so the next load meets a sorted and filtered
    // model.
    typeText(findEdit(), QStringLiteral("5"));
    onlyMatchesBox()->click();
    clickCaption(0);
    onlyMatchesBox()->click();
    QVERIFY(!QTest::currentTestFailed());

    const QString first = writeList(*m_dir, numberedArticles(4000, "Teil "), QStringLiteral("erste.txt"));
    const QString newer = writeList(*m_dir, numberedArticles(50), QStringLiteral("neuere.txt"));
    const LoadResult loaded = loadThroughWindow(*m_form, first, [&] { m_form->loadPriceListFile(newer); });
    QVERIFY(loaded.answered);
    QCOMPARE(loaded.message, QStringLiteral("50 Daten wurden eingelesen!"));
    QCOMPARE(m_grid->model()->rowCount(), 50);
    clickCaption(1);
    QVERIFY(!QTest::currentTestFailed());
}

void LoadRacesTest::captionClickDuringALoad_data()
{
    QTest::addColumn<bool>("newerLoad");
    QTest::newRow("kept: shown at once, sorted once the list is complete") << false;
    QTest::newRow("a newer load forgets it") << true;
}

// Clicks a caption during a load and then either lets the load finish or starts a newer one. The
// click must sort the finished list in the first case and be forgotten in the second.
void LoadRacesTest::captionClickDuringALoad()
{
    QFETCH(bool, newerLoad);
    const QString path = writeList(*m_dir, shuffledArticles(3000));
    // The two names stand in the order b, a, so a sort wrongly carried over to this list would
    // show as a, b.
    const QString newer = writeList(*m_dir, "b,1,,,,,,,,,\na,2,,,,,,,,,\n", QStringLiteral("neu.txt"));
    bool clicked = false, indicatorAtOnce = false, fileOrderMeanwhile = false;
    QTimer clicker;
    clicker.setInterval(1);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (clicked || m_form->gridModel()->table().rowCount() < 100)
            return;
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
        QCOMPARE(shownColumn(0), (QStringList{"b", "a"}));
        QVERIFY(!captions->isSortIndicatorShown());
        return;
    }
    QVERIFY(captions->isSortIndicatorShown());
    QCOMPARE(captions->sortIndicatorSection(), 0);
    const QStringList names = shownColumn(0);
    QCOMPARE(names.size(), 3000);
    // The file is shuffled, so this order can only come from the sort. It goes by number: "Teil 2"
    // comes before "Teil 10", which a plain text comparison would turn round.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(names[i], QStringLiteral("Teil %1").arg(i));
}

// The application object has to exist before any widget. The result of qExec, the number of failed
// tests, becomes the exit code.
int main(int argc, char *argv[])
{
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    LoadRacesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LoadRacesTest.moc"
