// Printing through the main window's print dialog into PDF files that poppler's tools read
// back: which rows land on which pages, in which order, on which paper, in which colours.

#include "PrintWindowTest.h"

// Prints lists from the main window into PDF files and checks the pages that come out: their text
// through poppler's text extraction, their colours through a rendered image. Each test loads a
// list, may sort, filter, compare or select in the grid, and then prints through the dialog, where
// a callback can change the choices before they are accepted. The PDF is read back once the print
// call has returned. Window, temporary folder and the loading and printing helpers are inherited
// from the base class. Flags set inside the callbacks show afterwards that the dialog really had
// the expected controls.
class PrintPagesTest : public PrintWindowTest
{
    Q_OBJECT

private slots:
    void pages_of_a_list_data();
    void pages_of_a_list();
    void the_grids_sorted_and_filtered_order_is_printed();
    void selected_rows_only();
    void a_compared_grid_prints_its_eight_columns_and_gone_articles();
    void a_page_range_keeps_the_documents_page_numbers();
    void price_text_is_red_on_paper();
    void landscape_paper_from_the_dialog_is_honoured();
};

void PrintPagesTest::pages_of_a_list_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    // A4 with 15 mm margins holds 49 rows of a fifth of an inch between the header line and
    // captions at the top and the footer at the bottom.
    QTest::newRow("one row") << 1 << 1;
    QTest::newRow("45 rows") << 45 << 1;
    QTest::newRow("exactly a page") << 49 << 1;
    QTest::newRow("a page plus one") << 50 << 2;
    // 40 full pages take 40 * 49 = 1960 rows, and the remaining 40 rows make page 41.
    QTest::newRow("2000 rows") << 2000 << 41;
}

void PrintPagesTest::pages_of_a_list()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    // The list gets a name of its own because the loop below looks for that name on each page.
    QVERIFY(load(rows, QStringLiteral("werkstatt-liste.txt")));
    const QString pdf = pdfPath("liste.pdf");
    QVERIFY(printThroughDialog(pdf));

    QCOMPARE(pdfPageCount(pdf), pages);
    const QStringList texts = pdfPages(pdf);
    // This comparison also guards the loop: a failed QCOMPARE leaves the function, so texts[page]
    // stays within the list.
    QCOMPARE(texts.size(), pages);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // The text extraction pads the columns with runs of spaces, so the captions are matched with
    // \s+ between them.
    const QRegularExpression captionLine(
        QStringLiteral("Bezeichnung\\s+Artikelnr\\.\\s+Beschreibung\\s+Hinweis\\s+Preis\\s+Preis brutto"));
    for (int page = 0; page < pages; ++page) {
        const QString &text = texts[page];
        QVERIFY2(text.contains(QStringLiteral("werkstatt-liste.txt")), qPrintable(QString("page %1").arg(page + 1)));
        QVERIFY(text.contains(today));
        QVERIFY2(captionLine.match(text).hasMatch(), qPrintable(text.left(400)));
        QVERIFY(text.contains(QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pages)));
    }
    // Every row once, in the file's order.
    const QStringList printed = printedArticles(texts);
    // The size is compared first, so that first() and last() are not called on an empty list.
    // Names are padded to five digits, which makes the alphabetical order checked by is_sorted the
    // numerical one as well.
    QCOMPARE(printed.size(), rows);
    QCOMPARE(printed.first(), articles({0}).first());
    QCOMPARE(printed.last(), articles({rows - 1}).first());
    QVERIFY(std::is_sorted(printed.begin(), printed.end()));
}

void PrintPagesTest::the_grids_sorted_and_filtered_order_is_printed()
{
    QVERIFY(load(120));
    m_form->rowOrder()->sortByColumn(0);
    m_form->rowOrder()->sortByColumn(0); // descending
    // Only the articles holding "Artikel 001": 00100 to 00119.
    m_form->findController()->openFindBar();
    // The 120 rows end at 00119, so the text matches twenty articles and not the hundred it would
    // match in a longer list.
    m_form->FindBar1->findChild<QLineEdit *>(QStringLiteral("FindEdit"))->setText(QStringLiteral("Artikel 001"));
    m_form->FindBar1->findChild<QCheckBox *>(QStringLiteral("OnlyMatchesBox"))->click();
    // Confirms the filter before anything is printed, so that a wrong order further down points to
    // the printing.
    QCOMPARE(m_form->gridModel()->rowCount(), 20);

    const QString pdf = pdfPath("sortiert.pdf");
    QVERIFY(printThroughDialog(pdf));
    QStringList expected;
    // Counts down, since the second sort turned the column to descending.
    for (int n = 119; n >= 100; --n)
        expected << articles({n});
    QCOMPARE(printedArticles(pdfPages(pdf)), expected);
}

void PrintPagesTest::a_compared_grid_prints_its_eight_columns_and_gone_articles()
{
    QVERIFY(load(3));
    QFile older(m_dir->filePath("alt.txt"));
    QVERIFY(older.open(QIODevice::WriteOnly));
    // The four outcomes of a comparison: 00000 was cheaper, 00001 was dearer, 00009 is found only
    // in the older list, and 00002 is left out here and so is new. "\\," puts a backslash before
    // the decimal comma, which keeps it from ending the field.
    older.write(Captions + "Artikel 00000,Nummer-0,Text,,,,,,0\\,50,2\\,00,\n"
                           "Artikel 00001,Nummer-1,Text,,,,,,2\\,00,2\\,00,\n"
                           "Artikel 00009,Nummer-9,Weg,,,,,,1\\,00,,\n");
    older.close();
    ComparisonController *comparison = m_form->comparisonController();
    comparison->compareWith(older.fileName());
    // The older list is read while the event loop runs, so the test has to wait. comparing() then
    // confirms that a comparison is in effect.
    QTRY_VERIFY(!comparison->reading());
    QVERIFY(comparison->comparing());
    // The screen's widths count for nothing on paper, where every column fits its texts.
    const int widths[] = {150, 100, 80, 50, 80, 80, 80, 100};
    for (int column = 0; column < 8; ++column)
        m_form->StringGrid1->setColumnWidth(column, widths[column]);

    const QString pdf = pdfPath("vergleich.pdf");
    QVERIFY(printThroughDialog(pdf));
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    const QStringList lines = pages.first().split(QChar('\n'));
    // Gives the first line holding the article, with runs of spaces reduced to one so that column
    // widths do not matter. A missing article gives an empty string, which fails the comparison.
    const auto lineOf = [&](const QString &article) {
        for (const QString &line : lines)
            if (line.contains(article))
                return line.simplified();
        return QString();
    };
    QVERIFY2(pages.first().contains(QStringLiteral("Vorher")) && pages.first().contains(QStringLiteral("Änderung")),
             qPrintable(pages.first()));
    // The change is relative to the older price: from 0,50 to 1,00 is (1,00 - 0,50) / 0,50 = +100
    // %, and in the next line from 2,00 to 1,00 is -50 %.
    QCOMPARE(lineOf("Artikel 00000"), QStringLiteral("Artikel 00000 Nummer-0 Text 1,00 € 2,00 € 0,50 € +100,0 %"));
    QCOMPARE(lineOf("Artikel 00001"), QStringLiteral("Artikel 00001 Nummer-1 Text 1,00 € 2,00 € 2,00 € -50,0 %"));
    QCOMPARE(lineOf("Artikel 00002"), QStringLiteral("Artikel 00002 Nummer-2 Text 1,00 € 2,00 € neu"));
    // The one price shown is the older list's 1,00, as the current list has no such article.
    QCOMPARE(lineOf("Artikel 00009"), QStringLiteral("Artikel 00009 Nummer-9 Weg 1,00 € entfallen"));
}

void PrintPagesTest::selected_rows_only()
{
    QVERIFY(load(60));
    QAbstractItemModel *model = m_form->StringGrid1->model();
    m_form->StringGrid1->setCurrentIndex(model->index(5, 0));
    // Rows 5 to 7 across all six columns; ClearAndSelect replaces whatever setCurrentIndex
    // selected.
    m_form->StringGrid1->selectionModel()->select(QItemSelection(model->index(5, 0), model->index(7, 5)),
                                                  QItemSelectionModel::ClearAndSelect);

    bool offered = false;
    const QString pdf = pdfPath("auswahl.pdf");
    QVERIFY(printThroughDialog(pdf, [&](QPrintDialog *dialog) {
        offered = dialog->testOption(QAbstractPrintDialog::PrintSelection);
        if (auto *selection = dialog->findChild<QRadioButton *>(QStringLiteral("printSelection")))
            selection->click();
    }));
    QVERIFY(offered);
    QCOMPARE(pdfPageCount(pdf), 1);
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(printedArticles(pages), articles({5, 6, 7}));
    // A printed selection is numbered as a document of its own, although the 60 loaded rows would
    // take two pages.
    QVERIFY(pages.first().contains(QStringLiteral("Seite 1 von 1")));

    // Without a selection the dialog does not offer it.
    m_form->StringGrid1->selectionModel()->clearSelection();
    // Starts as true, so that the check below fails if the callback does not run.
    offered = true;
    QVERIFY(printThroughDialog(pdfPath("alle.pdf"), [&](QPrintDialog *dialog) {
        offered = dialog->testOption(QAbstractPrintDialog::PrintSelection);
    }));
    QVERIFY(!offered);
    QCOMPARE(printedArticles(pdfPages(pdfPath("alle.pdf"))).size(), 60);
}

void PrintPagesTest::a_page_range_keeps_the_documents_page_numbers()
{
    QVERIFY(load(2000));
    const QString pdf = pdfPath("seiten.pdf");
    bool chosen = false;
    QVERIFY(printThroughDialog(pdf, [&](QPrintDialog *dialog) {
        auto *range = dialog->findChild<QRadioButton *>(QStringLiteral("printRange"));
        auto *from = dialog->findChild<QSpinBox *>(QStringLiteral("from"));
        auto *to = dialog->findChild<QSpinBox *>(QStringLiteral("to"));
        if (!range || !from || !to || !range->isEnabled())
            return;
        range->click();
        from->setValue(40);
        to->setValue(41);
        // A spin box clamps its value to its range, so reading both back shows that the dialog
        // allows pages up to 41.
        chosen = from->value() == 40 && to->value() == 41;
    }));
    QVERIFY(chosen);
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 2);
    QVERIFY(pages[0].contains(QStringLiteral("Seite 40 von 41")));
    QVERIFY(pages[1].contains(QStringLiteral("Seite 41 von 41")));
    const QStringList printed = printedArticles(pages);
    // Page 40 is full with 49 rows and page 41 holds the last 40. Page 40 starts after 39 full
    // pages, at article 39 * 49 = 1911.
    QCOMPARE(printed.size(), 49 + 40);
    QCOMPARE(printed.first(), articles({39 * 49}).first());
    QCOMPARE(printed.last(), articles({1999}).first());
}

void PrintPagesTest::price_text_is_red_on_paper()
{
    QVERIFY(load(10));
    const QString pdf = pdfPath("farben.pdf");
    QVERIFY(printThroughDialog(pdf));
    const QString prefix = m_dir->filePath("seite");
    // With -singlefile the image is named after the prefix without a page number. A failed run
    // leaves no image, which the isNull check catches.
    run("pdftoppm", {"-r", "100", "-png", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
    QImage page(prefix + ".png");
    QVERIFY(!page.isNull());
    page = page.convertToFormat(QImage::Format_RGB32);

    // Six columns of equal width across the printable part (15 mm margins, 100 dpi).
    const double margin = 15 / 25.4 * 100;
    const double column = (page.width() - 2 * margin) / 6;
    // Counts the matching pixels of one column, numbered from 0, in the upper half of the page,
    // where the ten rows stand. Two pixels are left out on either side to keep clear of the
    // neighbouring columns.
    auto count = [&](int col, auto &&is) {
        int found = 0;
        for (int y = int(margin); y < page.height() / 2; ++y)
            for (int x = int(margin + col * column) + 2; x < int(margin + (col + 1) * column) - 2; ++x)
                found += is(QColor(page.pixel(x, y))) ? 1 : 0;
        return found;
    };
    // Pixels at the edge of a letter are blended with the white paper and fail these limits: a
    // half covered red one has green and blue near 128. The checks therefore ask for more than 20
    // pixels, not for an exact number.
    const auto red = [](const QColor &c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; };
    const auto blue = [](const QColor &c) { return c.blue() > 200 && c.red() < 90 && c.green() < 90; };
    QVERIFY2(count(4, red) > 20, "the Preis column's text is red");
    QCOMPARE(count(0, red), 0);
    QVERIFY2(count(0, blue) > 20, "the first column's text is blue");
    QCOMPARE(count(4, blue), 0);
}

void PrintPagesTest::landscape_paper_from_the_dialog_is_honoured()
{
    QVERIFY(load(2000));
    const QString pdf = pdfPath("quer.pdf");
    // Landscape is chosen in the dialog's "Eigenschaften", a dialog of its own over it.
    bool chosen = false;
    QVERIFY(printThroughDialog(pdf, [&](QPrintDialog *dialog) {
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("properties"));
        if (!button)
            return;
        // click() returns only when the properties dialog has closed, so the answer is handed over
        // beforehand.
        answerNested(dialog, [&] { button->click(); }, [&](QWidget *properties) {
            if (auto *landscape = properties->findChild<QRadioButton *>(QStringLiteral("landscape"))) {
                landscape->click();
                chosen = landscape->isChecked();
            }
            // Accepted even when the landscape button is missing, since the click would otherwise
            // not return.
            static_cast<QDialog *>(properties)->accept();
        });
    }));
    QVERIFY(chosen);
    // A4 across holds 32 rows of the 2000: 63 pages, each wider than high.
    QCOMPARE(pdfPageCount(pdf), 63);
    const QString info = QString::fromUtf8(run("pdfinfo", {pdf}));
    // A4 across is 841.89 x 595.28 points; the pattern takes 841 or 842, with or without decimals.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12](\\.\\d+)? x 595(\\.\\d+)? pts"))), qPrintable(info.section(QStringLiteral("Page size"), 1).left(60)));
    const QStringList pages = pdfPages(pdf);
    QVERIFY(pages.last().contains(QStringLiteral("Seite 63 von 63")));
    QCOMPARE(printedArticles(pages).size(), 2000);
}

int main(int argc, char *argv[])
{
    // Widgets need an application object before the first window. QTEST_MAIN would create a plain
    // one instead of the viewer's own class.
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    PrintPagesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PrintPagesTest.moc"
