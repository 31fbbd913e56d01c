// Selecting rows of a long list in a real X server with Qt's bridge to assistive technology on,
// as a screen reader's user has it.

#include "ModalAnswerer.h"
#include "grid/PriceGridView.h"
#include "ViewerWindows.h"

#include <QAccessible>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QList<std::pair<QAccessible::Event, int>> selectionEvents;

void keepSelectionEvent(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::SelectionAdd || event->type() == QAccessible::SelectionRemove)
        selectionEvents.append({event->type(), event->child()});
}

// The process's peak memory since the last reset, in kibibytes.
long long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

class AccessibleSelectionTest : public QObject
{
    Q_OBJECT

private slots:
    void selectingEveryRowCostsLittle();
    void cellsReadAfterASortAreTheSortedOnes();
};

void AccessibleSelectionTest::selectingEveryRowCostsLittle()
{
    // A desktop switches the bridge on when a screen reader asks for it on the accessibility
    // bus; there is no such bus here, so the test switches it on itself.
    QPlatformAccessibility *bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY2(bridge, "only a real display's platform has the bridge");
    bridge->setActive(true);
    QVERIFY(QAccessible::isActive());
    ViewerWindows windows;
    QVERIFY(windows.open());
    windows.form->setLoadPacing({});

    constexpr int Articles = 200000;
    QTemporaryDir dir;
    QFile list(dir.filePath(QStringLiteral("liste.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("Bezeichnung,Artikelnummer,Text,\n");
    for (int i = 0; i < Articles; ++i)
        list.write("Artikel " + QByteArray::number(i) + ",A-" + QByteArray::number(i) + ",Text,\n");
    list.close();
    QVERIFY(loadThroughWindow(*windows.form, list.fileName()).answered);

    PriceGridView *grid = windows.form->StringGrid1;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // What the bridge is told is kept here instead of being sent.
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(keepSelectionEvent);
    selectionEvents.clear();

    // Listing every selected cell, as Qt's table view does to find the first one, would take
    // 1.2 million indexes for the selection and again for the row after it.
    QVERIFY(resetPeak());
    const long long before = peakKiB();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(grid->selectionModel()->selection().size(), 1);
    QTest::keyClick(grid, Qt::Key_Down);
    const long long grown = peakKiB() - before;
    QAccessible::installUpdateHandler(previous);
    bridge->setActive(false);
    QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown)));

    // The bridge still hears of the first cell of each change: Ctrl+A adds the rows from the
    // second on (the first was selected), Down takes away the first. The table counts its
    // children row by row with a caption row and a row header column first.
    const int columns = grid->model()->columnCount() + 1;
    QCOMPARE(selectionEvents, (QList<std::pair<QAccessible::Event, int>>{{QAccessible::SelectionAdd, 2 * columns + 1},
                                                                         {QAccessible::SelectionRemove, 1 * columns + 1}}));
    QCOMPARE(grid->currentIndex().row(), 1);
    windows.close();
}

// A screen reader asks for the cells it reads by their place in the table: once the rows are
// sorted, the first place holds the first article of the new order, not the one that was there.
void AccessibleSelectionTest::cellsReadAfterASortAreTheSortedOnes()
{
    QPlatformAccessibility *bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(bridge);
    bridge->setActive(true);
    ViewerWindows windows;
    QVERIFY(windows.open());
    QTemporaryDir dir;
    QFile list(dir.filePath(QStringLiteral("liste.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("Bezeichnung,Artikelnummer,Text,\nZange,A-1,,\nBohrer,A-2,,\nMeissel,A-3,,\n");
    list.close();
    QVERIFY(loadThroughWindow(*windows.form, list.fileName()).answered);

    PriceGridView *grid = windows.form->StringGrid1;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(table && table->tableInterface());
    const auto firstCell = [&] { return table->tableInterface()->cellAt(0, 0)->text(QAccessible::Name); };
    QCOMPARE(firstCell(), QStringLiteral("Zange"));
    QHeaderView *captions = grid->horizontalHeader();
    QTest::mouseClick(captions->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(captions->sectionViewportPosition(0) + 10, captions->height() / 2));
    QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("Bohrer"));
    QCOMPARE(firstCell(), QStringLiteral("Bohrer"));
    bridge->setActive(false);
    windows.close();
}

QTEST_MAIN(AccessibleSelectionTest)
#include "AccessibleSelectionTest.moc"
