// Files a supplier should never send, loaded through the real main window: each ends in the
// usual message or a sound result, never in a crash, a hang or a garbled window.

#include "app/Application.h"
#include "pricelist/table/GridGeometry.h"
#include "ModalAnswerer.h"
#include "grid/PriceGridModel.h"
#include "app/Unit1.h"

#include "pricelist/read/LineFormat.h"
#include "pricelist/read/LineReader.h"
#include "pricelist/read/Loader.h"

#include <QStatusBar>

#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>

namespace {

const QByteArray Captions = "Bezeichnung,Artikelnummer,Text,Hinweis,,,,,Preis,Brutto,\n";
const QByteArray Article = "Schraube,A-1,Stahl,,,,,,1\\,00,2\\,00,\n";

QByteArray articles(int count)
{
    QByteArray bytes = Captions;
    for (int i = 0; i < count; ++i)
        bytes += "Artikel " + QByteArray::number(i) + ",A-" + QByteArray::number(i) + ",Text,,,,,,1\\,00,,\n";
    return bytes;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

QString cell(const TForm1 &form, int column, int gridRow)
{
    return gridRow == 0 ? form.gridModel()->headerData(column, Qt::Horizontal).toString()
                        : form.gridModel()->index(form.gridModel()->shownRow(gridRow), column).data().toString();
}

} // namespace

class HostileFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyFile();
    void binaryFile();
    void nulBytesStayVisible();
    void tensOfMegabytesWithoutLineBreak();
    void windowStaysLiveInsideALongLine();
    void megabytesLongLineAmongArticles();
    void twoThousandColumns();
    void markupInCellsIsText();
    void awkwardFileNamesLoad_data();
    void awkwardFileNamesLoad();
    void fileWithoutReadPermission();
    void namedPipeDoesNotBlock();
    void deviceIsNotOpened();
    void fileTruncatedWhileLoading_data();
    void fileTruncatedWhileLoading();
    void fileDeletedWhileLoading();
    void readErrorKeepsWhatWasRead();
    void megabytesOfArticleNumberCaptions();

private:
    std::unique_ptr<TForm1> m_form;
    QTemporaryDir m_dir;
};

void HostileFilesTest::init()
{
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    m_form->setLoadPacing({std::chrono::microseconds(0), std::chrono::microseconds(0)});
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void HostileFilesTest::cleanup()
{
    Form1 = nullptr;
    m_form.reset();
}

void HostileFilesTest::emptyFile()
{
    const auto result = loadThroughWindow(*m_form, writeFile(m_dir.filePath("leer.txt"), {}));
    QVERIFY(result.answered);
    QCOMPARE(result.message, QStringLiteral("0 Daten wurden eingelesen!"));
    QCOMPARE(m_form->gridModel()->rowCount(), 1);
    QCOMPARE(cell(*m_form, 0, 0), QString());
}

void HostileFilesTest::binaryFile()
{
    std::mt19937 random(1234);
    QByteArray bytes(256 * 1024, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random());
    const auto result = loadThroughWindow(*m_form, writeFile(m_dir.filePath("binaer.bin"), bytes));
    QVERIFY(result.answered);
    QVERIFY(result.message.endsWith(QStringLiteral(" Daten wurden eingelesen!")));
    const int articles = result.message.section(' ', 0, 0).toInt();
    QCOMPARE(m_form->gridModel()->rowCount(), std::max(1, articles));
    // Every cell can be painted, whatever bytes it holds (the sanitizers watch this).
    m_form->StringGrid1->scrollToBottom();
    QVERIFY(!m_form->StringGrid1->viewport()->grab().isNull());
}

void HostileFilesTest::nulBytesStayVisible()
{
    const auto result = loadThroughWindow(*m_form, writeFile(m_dir.filePath("nul.txt"),
                                                             Captions + QByteArray("Na\0me,A-\0\0,\n", 13)));
    QCOMPARE(result.message, QStringLiteral("1 Daten wurden eingelesen!"));
    QCOMPARE(cell(*m_form, 0, 1), QStringLiteral("Na\u2400me"));
    QCOMPARE(cell(*m_form, 1, 1), QStringLiteral("A-\u2400\u2400"));
}

void HostileFilesTest::tensOfMegabytesWithoutLineBreak()
{
    // 20 MB: a line many times the reader's block, read in steps, with the memory it may still
    // take looked at more than once (every MemoryCheckStep bytes). More tells nothing new.
    static_assert(20 * 1000 * 1001 > 2 * pricelist::TextLineReader::MemoryCheckStep);
    QByteArray value(1000, 'x');
    value += ',';
    QFile file(m_dir.filePath("ohne-umbruch.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 20 * 1000; ++i)
        file.write(value);
    file.close();

    const auto result = loadThroughWindow(*m_form, file.fileName());
    QVERIFY(result.answered);
    QCOMPARE(result.message, QStringLiteral("0 Daten wurden eingelesen!"));
    QCOMPARE(cell(*m_form, 0, 0), QString(1000, 'x'));
    QCOMPARE(m_form->gridModel()->rowCount(), 1);
}

void HostileFilesTest::windowStaysLiveInsideALongLine()
{
    // One line of 64 MiB: the window handles events while it is read, not only after it,
    // and F12 pressed meanwhile ends the load inside the line. The load is ended after twenty
    // window turns, of a millisecond and more each while the line is read, so it costs only the
    // writing of the file; a shorter line might be read whole before that on a fast machine.
    QFile file(m_dir.filePath("eine-zeile.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Captions);
    const QByteArray chunk(1 << 20, 'x');
    for (int i = 0; i < 64; ++i)
        file.write(chunk);
    file.write(",\n");
    file.close();

    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 20)
            m_form->close();
    });
    const auto result = loadThroughWindow(*m_form, file.fileName(), [&] { ticker.start(); });
    ticker.stop();
    QVERIFY(ticks >= 20);
    QVERIFY(!m_form->isVisible());
    QVERIFY(result.message.isEmpty()); // stopped inside the line: no closing message
    QVERIFY(m_form->gridModel()->table().cell(0, 1).empty());
}

void HostileFilesTest::megabytesLongLineAmongArticles()
{
    // Three mebibytes: the value is stored in slices (ValueSliceBytes) and read in steps
    // (LongLineStep), several of each, and far wider than a column can be.
    const QByteArray huge = "Riesig," + QByteArray(3 * pricelist::ValueSliceBytes, 'y') + ",kurz,\n";
    const auto result =
        loadThroughWindow(*m_form, writeFile(m_dir.filePath("riesig.txt"), Captions + Article + huge + Article));
    QCOMPARE(result.message, QStringLiteral("3 Daten wurden eingelesen!"));
    QCOMPARE(cell(*m_form, 0, 2), QStringLiteral("Riesig"));
    QCOMPARE(cell(*m_form, 0, 3), QStringLiteral("Schraube"));
    const int width = m_form->StringGrid1->columnWidth(1);
    QCOMPARE(width, grid::MaxColumnWidth);

    // Painting the huge cell draws what can be seen, wherever the view stands in it.
    PriceGridView *grid = m_form->StringGrid1;
    grid->horizontalScrollBar()->setValue(grid->columnViewportPosition(1) + grid->horizontalScrollBar()->value()
                                          + width / 2);
    const QRect cell = grid->visualRect(grid->model()->index(1, 1)).intersected(grid->viewport()->rect());
    QVERIFY(!cell.isEmpty());
    const QImage image = grid->viewport()->grab().toImage();
    const QRgb base = grid->palette().color(QPalette::Base).rgb();
    int inked = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            inked += image.pixel(x, y) != base;
    QVERIFY(inked > cell.width());
}

void HostileFilesTest::twoThousandColumns()
{
    QByteArray wide;
    for (int i = 0; i < 2000; ++i)
        wide += "v" + QByteArray::number(i) + ",";
    const auto result = loadThroughWindow(*m_form, writeFile(m_dir.filePath("breit.txt"), wide + "\n" + wide + "\n"));
    QCOMPARE(result.message, QStringLiteral("1 Daten wurden eingelesen!"));
    QCOMPARE(m_form->gridModel()->columnCount(), 6);
    const QStringList shown = {"v0", "v1", "v2", "v3", "v8 € ", "v9 € "};
    for (int column = 0; column < 6; ++column)
        QCOMPARE(cell(*m_form, column, 1), shown[column]);
}

void HostileFilesTest::markupInCellsIsText()
{
    const QByteArray markup = "<b>fett</b>,&amp;,<img src=x>,<a href='x'>y</a>,,,,,<i>1</i>,,\n";
    const auto result = loadThroughWindow(*m_form, writeFile(m_dir.filePath("markup.txt"), markup + markup));
    QCOMPARE(result.message, QStringLiteral("1 Daten wurden eingelesen!"));
    QCOMPARE(cell(*m_form, 0, 0), QStringLiteral("<b>fett</b>"));
    QCOMPARE(cell(*m_form, 2, 1), QStringLiteral("<img src=x>"));
    QCOMPARE(cell(*m_form, 4, 1), QStringLiteral("<i>1</i> € "));
    QCOMPARE(result.format, Qt::PlainText);
}

void HostileFilesTest::awkwardFileNamesLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << QStringLiteral("Preise Herbst 2024.txt");
    QTest::newRow("umlauts") << QStringLiteral("Preisänderungen für Größen.txt");
    QTest::newRow("leading dash") << QStringLiteral("-preise.txt");
    QTest::newRow("markup") << QStringLiteral("<b>preise&amp;<img src=x>.txt");
    QTest::newRow("no dot") << QStringLiteral("preisliste");
}

void HostileFilesTest::awkwardFileNamesLoad()
{
    QFETCH(QString, name);
    const auto result = loadThroughWindow(*m_form, writeFile(m_dir.filePath(name), Captions + Article + Article));
    QCOMPARE(result.message, QStringLiteral("2 Daten wurden eingelesen!"));
}

void HostileFilesTest::fileWithoutReadPermission()
{
    if (::geteuid() == 0)
        QSKIP("root reads every file regardless of its permissions");
    const QString path = writeFile(m_dir.filePath("geheim.txt"), Captions + Article);
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const auto result = loadThroughWindow(*m_form, path);
    QCOMPARE(result.message, "Kann die Datei: " + path + QStringLiteral(" nicht zum lesen öffnen! "));
}

void HostileFilesTest::namedPipeDoesNotBlock()
{
    const QString path = m_dir.filePath("rohr");
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const auto result = loadThroughWindow(*m_form, path);
    QVERIFY(result.answered);
    QCOMPARE(result.message, "Kann die Datei: " + path + QStringLiteral(" nicht zum lesen öffnen! "));
}

void HostileFilesTest::deviceIsNotOpened()
{
    const auto result = loadThroughWindow(*m_form, QStringLiteral("/dev/zero"));
    QCOMPARE(result.message, QStringLiteral("Kann die Datei: /dev/zero nicht zum lesen öffnen! "));
}

void HostileFilesTest::fileTruncatedWhileLoading_data()
{
    QTest::addColumn<int>("cutAtPercent");
    QTest::newRow("cut to nothing") << 0;
    QTest::newRow("cut inside a line further on") << 60;
}

void HostileFilesTest::fileTruncatedWhileLoading()
{
    QFETCH(int, cutAtPercent);
    // Long enough that 60 % of it (about 580 KB) lies beyond what the reader can have read when
    // the file is cut: the 5000 rows on the screen, the thousand lines it reads ahead and the
    // rest of its 256 KiB block, under 530 KB. No longer: each line read after the cut costs a
    // window turn.
    const QByteArray list = articles(25000);
    // Inside a line: the bytes before the cut end in a fragment of an article.
    const qint64 cutAt = list.size() * cutAtPercent / 100 + (cutAtPercent ? 7 : 0);
    QVERIFY(cutAt == 0 || list.at(cutAt - 1) != '\n');
    const QString path = writeFile(m_dir.filePath("schrumpft.txt"), list);
    int rowsAtCut = -1;
    QTimer cutter;
    cutter.setInterval(0);
    // Cut once the reader is well past its first buffer, so that rows are on the screen.
    QObject::connect(&cutter, &QTimer::timeout, [&] {
        if (m_form->gridModel()->table().rowCount() <= 5000)
            return;
        rowsAtCut = m_form->gridModel()->table().rowCount();
        QFile::resize(path, cutAt);
        cutter.stop();
    });
    const auto result = loadThroughWindow(*m_form, path, [&] { cutter.start(); });
    QVERIFY(result.answered);
    QVERIFY(rowsAtCut > 5000);
    // What was read is not the file as it is now: the load ends as a read error.
    QVERIFY2(result.message.startsWith(QStringLiteral("Fehler beim Lesen der Datei: ")), qPrintable(result.message));
    QVERIFY(result.message.endsWith(QStringLiteral(" Daten wurden eingelesen.")));
    const int articlesShown = result.message.section(' ', -4, -4).toInt();
    QVERIFY(articlesShown < 25000);
    // What was read before the cut stays on the screen, and no fragment passes for an article.
    QVERIFY(articlesShown >= rowsAtCut - 1);
    QCOMPARE(m_form->gridModel()->rowCount(), articlesShown);
    const int lastRow = articlesShown;
    QCOMPARE(cell(*m_form, 0, lastRow), QStringLiteral("Artikel %1").arg(lastRow - 1));
    QCOMPARE(cell(*m_form, 4, lastRow), QStringLiteral("1,00 € "));
    QCOMPARE(m_form->StatusBar1->currentMessage(), QStringLiteral("Fehler beim Einlesen der Daten. :-("));
}

void HostileFilesTest::fileDeletedWhileLoading()
{
    const QString path = writeFile(m_dir.filePath("verschwindet.txt"), articles(5000));
    const auto result = loadThroughWindow(*m_form, path, [&] { QFile::remove(path); });
    QVERIFY(!QFile::exists(path));
    // The open file is still there to be read to its end.
    QCOMPARE(result.message, QStringLiteral("5000 Daten wurden eingelesen!"));
}

void HostileFilesTest::readErrorKeepsWhatWasRead()
{
    // A regular file whose first read fails: the kernel refuses to read page 0 of the memory.
    const QString path = QStringLiteral("/proc/self/mem");
    const auto result = loadThroughWindow(*m_form, path);
    QVERIFY(result.answered);
    QCOMPARE(result.message, QStringLiteral("Fehler beim Lesen der Datei: /proc/self/mem! 0 Daten wurden eingelesen."));
    QCOMPARE(m_form->StatusBar1->currentMessage(), QStringLiteral("Fehler beim Einlesen der Daten. :-("));
}

void HostileFilesTest::megabytesOfArticleNumberCaptions()
{
    QByteArray numbers;
    for (int i = 0; i < 300000; ++i)
        numbers += "Artikelnummer";
    const auto result = loadThroughWindow(*m_form, writeFile(m_dir.filePath("nummern.txt"),
                                                             Captions + "Viele," + numbers + ",\n"));
    QCOMPARE(result.message, QStringLiteral("1 Daten wurden eingelesen!"));
    const QString shortened = m_form->gridModel()->index(0, 1).data().toString();
    QVERIFY(shortened.startsWith(QStringLiteral("Artikelnr.Artikelnr.")));
    QCOMPARE(m_form->gridModel()->table().cell(1, 1).size(), std::size_t(300000) * 10);
}

int main(int argc, char *argv[])
{
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    HostileFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HostileFilesTest.moc"
