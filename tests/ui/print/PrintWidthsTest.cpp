// Printed columns as wide as their texts, and a print that fails or is cancelled part way, read
// back from the PDF files with poppler's tools.

#include "PrintWindowTest.h"

// Loads article lists into the form, prints them to PDF through the print dialog and judges the
// text read back from the pages. The width tests look for the expected texts unbroken and count
// the ellipsis characters, which mark a cut cell. The last test breaks a print off, then compares
// the target file and its directory with their state before, and prints again. The base class
// supplies the form, the temporary directory and the load, print and PDF helpers.
class PrintWidthsTest : public PrintWindowTest
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row of the slot with the same name plus _data, so the two
    // names must change together.
    void no_value_is_cut_that_fits_on_the_page_data();
    void no_value_is_cut_that_fits_on_the_page();
    void a_long_lists_longest_number_is_not_cut_wherever_it_stands();
    void a_print_that_fails_or_is_cancelled_leaves_the_earlier_file_data();
    void a_print_that_fails_or_is_cancelled_leaves_the_earlier_file();
};

void PrintWidthsTest::no_value_is_cut_that_fits_on_the_page_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("older"); // compared with, unless empty
    QTest::addColumn<QStringList>("whole"); // each printed in full
    QTest::addColumn<QString>("cut");       // the one text that ends in "…", or none
    QTest::addColumn<bool>("across");       // the dialog offered landscape paper

    QByteArray numbers = Captions;
    QStringList numbered;
    for (int length = 6; length <= 20; ++length) {
        // The digit repeated is the last one of the length: 6 gives P-6666, 13 gives P- and eleven
        // threes.
        const QByteArray number = "P-" + QByteArray(length - 2, '0' + char(length % 10));
        // The backslash keeps the decimal comma inside its field. The prices are fields nine and
        // ten, hence the run of commas before them.
        numbers += "Schraube Nr" + QByteArray::number(length) + "," + number + ",Teil,,,,,,1.234\\,56,99\\,90,\n";
        numbered << QString::fromLatin1(number);
    }
    QTest::newRow("article numbers of 6 to 20 characters")
        << numbers << QByteArray() << (numbered << QStringLiteral("Artikelnr.") << QStringLiteral("1.234,56 €")) << QString()
        << false;

    QTest::newRow("13 digits and prices in thousands")
        << Captions + "Schraube Nr0000,4006208123456,Teil 0,,,,,,1.234\\,56,12.345\\,67,\n"
        << QByteArray()
        << QStringList{"Schraube Nr0000", "4006208123456", "Teil 0", "1.234,56 €", "12.345,67 €", "Bezeichnung", "Artikelnr.",
                       "Beschreibung", "Hinweis", "Preis brutto"}
        << QString() << false;

    // The headings come from the list and are longer than the values below, so they must set the
    // column widths. Artikelnummer is the exception: it is expected as Artikelnr.
    QTest::newRow("captions longer than their values")
        << QByteArray("Bezeichnung des Artikels,Artikelnummer,Beschreibung des Artikels,Hinweis zur Lieferung,,,,,"
                      "Einkaufspreis netto,Verkaufspreis brutto,\n"
                      "M4,A1,kurz,x,,,,,1\\,00,2\\,00,\n")
        << QByteArray()
        << QStringList{"Bezeichnung des Artikels", "Artikelnr.", "Beschreibung des Artikels", "Hinweis zur Lieferung",
                       "Einkaufspreis netto", "Verkaufspreis brutto"}
        << QString() << false;

    // 5 + 295 = 300 characters. The expected cut names only the beginning, since where the
    // ellipsis falls depends on the room left.
    const QByteArray longText = QByteArray("Lang ") + QByteArray(295, 'x');
    QTest::newRow("a description of 300 characters is the only text cut")
        << Captions + "Schraube Nr0000,P-000001,Teil 0,,,,,,1.234\\,56,99\\,90,\n"
                      "Schraube Nr0001,4006208123456,"
               + longText + ",Hinweis hier,,,,,12.345\\,67,0\\,10,\n"
        << QByteArray()
        << QStringList{"Schraube Nr0001", "4006208123456", "Hinweis hier", "12.345,67 €", "P-000001", "Teil 0", "Hinweis"}
        << QStringLiteral("Lang xxxxxxxxxx") << true;

    QTest::newRow("a cell of a megabyte is the only text cut")
        << Captions + "Schraube Nr0000,4006208123456," + QByteArray(1 << 20, 'y') + ",Hinweis hier,,,,,1.234\\,56,0\\,10,\n"
        << QByteArray()
        << QStringList{"Schraube Nr0000", "4006208123456", "Hinweis hier", "1.234,56 €", "0,10 €", "Beschreibung"}
        << QStringLiteral("yyyyyyyyyy") << true;

    // The expected changes follow from the two lists: 5,00 to 0,00 is -100,0 %, 100,00 to 112,30
    // is +12,3 %, and 1.234,56 to 2.469,12 is +100,0 %. Weg stands only in the older list and so
    // is entfallen.
    QTest::newRow("eight compared columns")
        << Captions + "Schraube Nr0000,4006208123456,Teil 0,,,,,,0\\,00,1.234\\,56,\n"
                      "Mutter,P-000001,Teil 1,,,,,,10\\,00,112\\,30,\n"
                      "Scheibe,P-000002,Teil 2,,,,,,2.469\\,12,1\\,00,\n"
        << Captions + "Schraube Nr0000,4006208123456,Teil 0,,,,,,5\\,00,1.234\\,56,\n"
                      "Mutter,P-000001,Teil 1,,,,,,10\\,00,100\\,00,\n"
                      "Scheibe,P-000002,Teil 2,,,,,,1.234\\,56,1\\,00,\n"
                      "Weg,P-000009,Alt,,,,,,1\\,00,1\\,00,\n"
        << QStringList{"-100,0 %", "VK +12,3 %", "+100,0 %", "entfallen", "5,00 €", "100,00 €", "1.234,56 €", "2.469,12 €",
                       "Vorher", "Änderung", "4006208123456", "Artikelnr."}
        << QString() << false;
}

void PrintWidthsTest::no_value_is_cut_that_fits_on_the_page()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, older);
    QFETCH(QStringList, whole);
    QFETCH(QString, cut);
    QFETCH(bool, across);
    QVERIFY(loadList(list, older));

    QPageLayout::Orientation offered = QPageLayout::Portrait;
    const QString pdf = pdfPath("breiten.pdf");
    // The orientation is read while the dialog is open, so it is what the program offered and not
    // something the test chose.
    QVERIFY(printThroughDialog(pdf, [&](QPrintDialog *dialog) { offered = dialog->printer()->pageLayout().orientation(); }));
    QCOMPARE(offered == QPageLayout::Landscape, across);

    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    const QString &page = pages.first();
    for (const QString &text : whole)
        QVERIFY2(page.contains(text), qPrintable(text + QStringLiteral(" is not printed whole in\n") + page));
    const QStringList lines = page.split(QChar('\n'));
    QStringList elided;
    for (const QString &line : lines)
        if (line.contains(QChar(0x2026)))
            elided << line;
    if (cut.isEmpty()) {
        QVERIFY2(elided.isEmpty(), qPrintable(elided.join(QChar('\n'))));
    } else {
        // One line with an ellipsis here and one ellipsis in that line below together mean a
        // single cut on the whole page.
        QCOMPARE(elided.size(), 1);
        // The known beginning must run on to the ellipsis through word characters alone, so a cut
        // in a neighbouring cell does not pass for this one.
        QVERIFY2(elided.first().contains(QRegularExpression(QRegularExpression::escape(cut) + QStringLiteral("\\w*…"))),
                 qPrintable(elided.first()));
        QCOMPARE(elided.first().count(QChar(0x2026)), 1);
    }
}

void PrintWidthsTest::a_long_lists_longest_number_is_not_cut_wherever_it_stands()
{
    // Long lists are measured from a sample of their rows and their longest texts: the one
    // long number stands in a row the sample passes over. The descriptions take every bit of
    // room left, so that the number's column is no wider than what was measured.
    constexpr int Rows = 20000;
    constexpr int LongRow = 12346;
    QByteArray list = Captions + numberedArticles(Rows);
    list.replace(",Text,", "," + QByteArray(200, 't') + ",");
    const QByteArray number = "Q-" + QByteArray(18, '8');
    const QByteArray row = "Artikel " + QByteArray::number(LongRow).rightJustified(5, '0') + ",Nummer-" + QByteArray::number(LongRow) + ",";
    const qsizetype at = list.indexOf(row);
    // indexOf gives -1 if the row is not spelled as numberedArticles writes it; without this check
    // the replace below would work on a wrong position.
    QVERIFY(at > 0);
    list.replace(at, row.size(), "Artikel " + QByteArray::number(LongRow) + "," + number + ",");
    m_form->setLoadPacing(LoadPacing{}); // the load is not what this is about
    QVERIFY(loadList(list));

    const QString pdf = pdfPath("lang.pdf");
    bool across = false;
    QVERIFY(printThroughDialog(pdf, [&](QPrintDialog *dialog) {
        // A4 holds 49 rows upright, 32 across; the long descriptions want it across.
        across = dialog->printer()->pageLayout().orientation() == QPageLayout::Landscape;
        // Integer division finds the page: 12346 / 32 + 1 = 386 across, 12346 / 49 + 1 = 252
        // upright. Page 386 takes places 12320 to 12351 counted from 0, so the row is well inside
        // it.
        const int page = LongRow / (across ? 32 : 49) + 1;
        auto *range = dialog->findChild<QRadioButton *>(QStringLiteral("printRange"));
        auto *from = dialog->findChild<QSpinBox *>(QStringLiteral("from"));
        auto *to = dialog->findChild<QSpinBox *>(QStringLiteral("to"));
        if (!range || !from || !to)
            return;
        range->click();
        from->setValue(page);
        to->setValue(page);
    }));
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    QVERIFY(across);
    // Joins what stands before and after the number on its printed line, leaving the number itself
    // out. If the number is missing, this yields some other line, and the next check reports it.
    const QString line = pages.first().section(QString::fromLatin1(number), 0, 0).section(QChar('\n'), -1) +
                         pages.first().section(QString::fromLatin1(number), 1).section(QChar('\n'), 0, 0);
    QVERIFY2(pages.first().contains(QString::fromLatin1(number)), qPrintable(pages.first()));
    QVERIFY2(line.startsWith(QStringLiteral("Artikel 12346")) && line.count(QChar(0x2026)) == 1,
             qPrintable(line)); // only the description is cut
}

void PrintWidthsTest::a_print_that_fails_or_is_cancelled_leaves_the_earlier_file_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("diskFull"); // else the print is cancelled in its progress
    QTest::newRow("the disk fills up") << 3000 << true;
    QTest::newRow("cancelled part way") << 20000 << false;
}

void PrintWidthsTest::a_print_that_fails_or_is_cancelled_leaves_the_earlier_file()
{
    QFETCH(int, rows);
    QFETCH(bool, diskFull);
    // Read at the program's own pace, not a line a window turn: the load is not what this is
    // about, and a line a turn made it much of the test's time.
    m_form->setLoadPacing(LoadPacing{});
    QVERIFY(load(rows));
    const QString pdf = pdfPath("ziel.pdf");
    // These bytes are no PDF, so anything the broken-off print writes to the file shows in the
    // comparison.
    const QByteArray earlier = "die Datei vom letzten Mal";
    {
        // The block closes the file, so its bytes are written out before the directory is listed
        // and the print starts.
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    // Hidden files are listed too, so a temporary file left beside the target would show.
    const QStringList files = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);

    m_form->printController()->printer().setOutputFileName(pdf);
    // Declared outside the block because the lambdas fill them by reference and the checks read
    // them after the dialogs are done.
    QString message;
    Qt::TextFormat format = Qt::AutoText;
    bool cancelled = false;
    {
        // A file size limit of 32768 bytes plays the full disk. It lives only as long as this
        // block, so the print at the end runs without it.
        std::optional<FileSizeLimit> limit;
        if (diskFull)
            limit.emplace(32 * 1024);
        ModalAnswerer answerer;
        answerer.then([](QWidget *modal) {
            if (auto *dialog = qobject_cast<QPrintDialog *>(modal))
                dialog->accept();
        });
        // The message may come after the progress has shown, or before: it is looked for
        // whatever else comes.
        QTimer messages;
        // Modal dialogs run their own event loop, in which this timer still fires. The text and
        // format are taken before the click closes the box.
        QObject::connect(&messages, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                message = box->text();
                format = box->textFormat();
                box->button(QMessageBox::Ok)->click();
            }
        });
        messages.start(2);
        // Only the cancelled case waits for the progress dialog. With the limit the print may fail
        // before it shows, and an unanswered step would fail allAnswered.
        if (!diskFull)
            answerer.then([&](QWidget *modal) {
                if (auto *progress = qobject_cast<QProgressDialog *>(modal)) {
                    progress->cancel();
                    cancelled = true;
                }
            });
        // The answers and the timer must be in place by now, because the dialogs open while the
        // trigger is still running.
        m_form->Print->trigger();
        QVERIFY(answerer.allAnswered());
    }
    if (diskFull) {
        QCOMPARE(message, QStringLiteral("Der Druck ist fehlgeschlagen: Die Datei %1 wird zu groß.").arg(pdf));
        // Plain text keeps a path with markup characters in it from being read as rich text.
        QCOMPARE(format, Qt::PlainText);
    } else {
        QVERIFY(cancelled);
        // An empty message means the timer met no message box: a cancelled print ends silently.
        QCOMPARE(message, QString());
    }
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), files);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    file.close();

    // The next print is whole, and takes the earlier file's place.
    QVERIFY(printThroughDialog(pdf));
    QVERIFY2(!QApplication::activeModalWidget(), "no message after a print that worked");
    // Counting the articles on all pages shows that the second print lost none, neither to the
    // limit nor to the earlier cancel.
    QCOMPARE(printedArticles(pdfPages(pdf)).size(), rows);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), files);
}

// A main of its own, since the program's application class must be created and set up before the
// test makes any window. The result is the number of failed tests, so 0 is success.
int main(int argc, char *argv[])
{
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    PrintWidthsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PrintWidthsTest.moc"
