// The print commands in the main window's menu, the preview, and the print dialog's output file:
// what they offer, when, and what they say when a file cannot be written.

#include "PrintWindowTest.h"

// These tests trigger the print commands of the main window and check the menu, the preview, the
// written PDF and the messages on failure. The dialogs are modal and block the call that opens
// them, so each test queues its answers in a ModalAnswerer before triggering the action. Dialogs
// opened from within another dialog are handled by answerNested. The printer belongs to the
// window's print controller, so an output file set on it beforehand is the one the print dialog
// starts with. Answers record what they see in locals, which are checked once the action has
// returned.
class PrintCommandsTest : public PrintWindowTest
{
    Q_OBJECT

private slots:
    void datei_menu_holds_print_and_preview_before_beenden();
    void print_commands_wait_for_articles_and_for_the_load();
    void preview_prints_what_it_shows();
    void a_file_that_cannot_be_written_is_reported();
    void preview_pages_through_the_same_pages();
    void typing_a_path_in_proc_as_output_file_reads_no_file();
    void the_output_files_browse_button_lists_by_name_only();
    void a_file_that_cannot_be_written_gets_its_reason_data();
    void a_file_that_cannot_be_written_gets_its_reason();
    void an_open_preview_follows_a_comparison_that_lands();
};

// Checks place, texts, shortcuts and icons of the two print commands.
void PrintCommandsTest::datei_menu_holds_print_and_preview_before_beenden()
{
    TForm1 &form = *m_form;
    const QList<QAction *> items = form.Datei1->actions();
    const qsizetype exit = items.indexOf(form.Exit);
    // indexOf gives -1 for a missing entry, and four entries are needed before "Beenden" for the
    // indexes below to be valid.
    QVERIFY(exit >= 4);
    // The print commands stand together, set off by separators, directly above "Beenden".
    QCOMPARE(items.mid(exit - 4), (QList<QAction *>{items[exit - 4], form.Print, form.PrintPreview, items[exit - 1], form.Exit}));
    // The expected list above takes these two entries from the menu itself, so only here is it
    // checked that they are separators. As mid() runs to the end of the menu, that comparison also
    // proves that "Beenden" comes last.
    QVERIFY(items[exit - 4]->isSeparator());
    QVERIFY(items[exit - 1]->isSeparator());
    QCOMPARE(items.first(), form.LoadPreisliste);

    QCOMPARE(form.Print->text(), QStringLiteral("&Drucken..."));
    QCOMPARE(form.Print->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    QCOMPARE(form.PrintPreview->text(), QStringLiteral("Seiten&ansicht..."));
    QVERIFY(form.PrintPreview->shortcut().isEmpty());
    // Each glyph is needed at 16 pixels and, for screens with double resolution, at 32. A missing
    // resource gives a null image of size 0 x 0 and fails here too.
    for (const char *glyph : {"print", "print-preview"}) {
        const QString path = QStringLiteral(":/images/glyph-%1").arg(QLatin1String(glyph));
        QCOMPARE(QImage(path + ".png").size(), QSize(16, 16));
        QCOMPARE(QImage(path + "@2x.png").size(), QSize(32, 32));
    }
    QVERIFY(!form.Print->icon().isNull());
    QVERIFY(!form.PrintPreview->icon().isNull());
}

// Follows the enabled state of both commands through an empty grid, a running load, a loaded list
// and a list without articles.
void PrintCommandsTest::print_commands_wait_for_articles_and_for_the_load()
{
    TForm1 &form = *m_form;
    QVERIFY2(!form.Print->isEnabled(), "a fresh grid holds no article");
    QVERIFY(!form.PrintPreview->isEnabled());

    QFile file(m_dir->filePath("liste.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Captions + numberedArticles(200));
    file.close();
    // Starts as true, so the test also fails if the callback is never run.
    bool enabledDuringLoad = true;
    const LoadResult result = loadThroughWindow(form, file.fileName(), [&] {
        enabledDuringLoad = form.Print->isEnabled() || form.PrintPreview->isEnabled();
    });
    QVERIFY(result.answered);
    QVERIFY2(!enabledDuringLoad, "printing waits while a list is read");
    QVERIFY(form.Print->isEnabled());
    QVERIFY(form.PrintPreview->isEnabled());

    // A list of captions only leaves the grid without articles again.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Captions);
    file.close();
    QVERIFY(loadThroughWindow(form, file.fileName()).answered);
    QVERIFY(!form.Print->isEnabled());
    QVERIFY(!form.PrintPreview->isEnabled());
}

// Prints from within the preview, so three levels are nested: the menu action, the preview and the
// print dialog over it.
void PrintCommandsTest::preview_prints_what_it_shows()
{
    QVERIFY(load(60));
    const QString pdf = pdfPath("aus-der-ansicht.pdf");
    m_form->printController()->printer().setOutputFileName(pdf);
    ModalAnswerer answerer;
    bool previewOpen = false;
    answerer.then([&](QWidget *modal) {
        auto *preview = qobject_cast<PrintPreviewDialog *>(modal);
        // With an unexpected dialog the answer does nothing, previewOpen stays false and the test
        // fails at its checks instead of crashing on a null pointer.
        if (!preview)
            return;
        // The click blocks until the print dialog is closed, so the answer for that dialog is
        // handed over together with the click.
        answerNested(preview, [&] { preview->PrintButton->click(); }, [&](QWidget *nested) {
            auto *dialog = qobject_cast<QPrintDialog *>(nested);
            if (!dialog)
                return;
            previewOpen = dialog->parentWidget() == preview;
            dialog->accept();
        });
    });
    m_form->PrintPreview->trigger();
    QVERIFY(answerer.allAnswered());
    QVERIFY2(previewOpen, "the print dialog opens over the preview");
    QVERIFY2(!QApplication::activeModalWidget(), "the preview closes once its pages are printed");
    // The 60 articles fill two pages, and all of them must be found again in the text of the PDF.
    QCOMPARE(pdfPageCount(pdf), 2);
    QCOMPARE(printedArticles(pdfPages(pdf)).size(), 60);
}

// Lets a print run fail and checks that only the message box tells of it: status bar, list and
// commands stay as they were.
void PrintCommandsTest::a_file_that_cannot_be_written_is_reported()
{
    QVERIFY(load(5));
    const QString status = m_form->StatusBar1->currentMessage();
    const QString pdf = QStringLiteral("/proc/keine-datei.pdf");
    m_form->printController()->printer().setOutputFileName(pdf);
    ModalAnswerer answerer;
    // The first answer accepts the print dialog, the second takes the message that follows. They
    // are used in the order in which they were queued.
    answerer.then([](QWidget *modal) {
        if (auto *dialog = qobject_cast<QPrintDialog *>(modal))
            dialog->accept();
    });
    QString message;
    Qt::TextFormat format = Qt::AutoText;
    answerer.thenMessage(&message, nullptr, &format);
    m_form->Print->trigger();
    QVERIFY(answerer.allAnswered());
    // /proc is there, and takes no new file.
    QCOMPARE(message, QStringLiteral("Der Druck ist fehlgeschlagen: Keine Berechtigung, in den Ordner /proc zu schreiben."));
    // The message contains a path, which plain text shows literally. With automatic detection, a
    // name that looks like markup could be displayed as such.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(m_form->StatusBar1->currentMessage(), status);
    QCOMPARE(m_form->gridModel()->rowCount(), 5);
    QVERIFY(m_form->Print->isEnabled());
}

// Steps through a preview of three pages with the button and the spin box, and looks for printed
// text on the visible sheet.
void PrintCommandsTest::preview_pages_through_the_same_pages()
{
    QVERIFY(load(100));
    ModalAnswerer answerer;
    int pageCount = 0;
    QString countText;
    QList<int> shownPages;
    bool paperHasInk = false;
    bool lastPageEndsTheWay = false;
    QString printedFooter;
    answerer.then([&](QWidget *modal) {
        auto *preview = qobject_cast<PrintPreviewDialog *>(modal);
        if (!preview)
            return;
        pageCount = preview->pages().pageCount();
        countText = preview->PageCountLabel->text();
        // page() counts from 0, the spin box from 1. Two clicks lead from 0 to 1 and 2, and the
        // value 1 leads back to page 0, whose footer reads "Seite 1 von 3".
        shownPages << preview->PageView1->page();
        preview->NextPageButton->click();
        shownPages << preview->PageView1->page();
        preview->NextPageButton->click();
        shownPages << preview->PageView1->page();
        lastPageEndsTheWay = !preview->NextPageButton->isEnabled();
        preview->PageSpinBox->setValue(1);
        shownPages << preview->PageView1->page();
        printedFooter = preview->pages().footerText(preview->PageView1->page());

        // The sheet in view carries the page's coloured text.
        const QImage shot = preview->PageView1->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // One clearly blue pixel is enough. White paper and black or grey text do not pass, since
        // blue must be high while red and green are low. The outer loop ends as soon as one is
        // found.
        for (int y = 0; y < shot.height() && !paperHasInk; ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c(shot.pixel(x, y));
                if (c.blue() > 150 && c.red() < 100 && c.green() < 100) {
                    paperHasInk = true;
                    break;
                }
            }
        preview->CloseButton->click();
    });
    m_form->PrintPreview->trigger();
    QVERIFY(answerer.allAnswered());
    QCOMPARE(pageCount, 3);
    QCOMPARE(countText, QStringLiteral("von 3"));
    QCOMPARE(shownPages, (QList<int>{0, 1, 2, 0}));
    QCOMPARE(printedFooter, QStringLiteral("Seite 1 von 3"));
    QVERIFY(paperHasInk);
    QVERIFY(lastPageEndsTheWay);
}

// Types a path below /proc into the output file field and measures whether the window keeps
// responding. Looking into the files there, instead of only at their names, could block.
void PrintCommandsTest::typing_a_path_in_proc_as_output_file_reads_no_file()
{
    // /proc/kmsg waits for the next kernel message when read; only root may open it.
    if (!QFileInfo(QStringLiteral("/proc/kmsg")).isReadable())
        QSKIP("/proc/kmsg cannot be read by this user, so it cannot block either");
    QVERIFY(load(5));
    m_form->printController()->printer().setOutputFileName(pdfPath("ziel.pdf"));

    // A blocking read would hold up this very thread, and the time check at the end would never be
    // reached. The watchdog is therefore set up before the dialog opens.
    FreezeWatchdog watchdog(std::chrono::seconds(20));
    QString typed;
    long long longestGapMs = 0;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return;
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        if (field && field->isEnabled()) {
            field->setFocus();
            field->clear();
            // Single key presses are needed here, because setText() would not start the completer,
            // which is what lists the folder.
            QTest::keyClicks(field, QStringLiteral("/proc/"));
            QTest::qWait(300); // the completer lists /proc meanwhile
            QTest::keyClicks(field, QStringLiteral("x.pdf"));
            typed = field->text();
            QElapsedTimer clock;
            clock.start();
            QElapsedTimer gap;
            gap.start();
            // For two seconds the event loop runs in steps of 20 ms. restart() returns the time
            // since the last step, so a stall of 1500 ms shows up as a gap of at least that
            // length, above the limit of 1000.
            while (clock.elapsed() < 2000) {
                QTest::qWait(20);
                longestGapMs = std::max(longestGapMs, gap.restart());
            }
        }
        dialog->reject();
    });
    m_form->Print->trigger();
    QVERIFY(answerer.allAnswered());
    // An empty text here means that the field was missing or disabled, so nothing was tried.
    QCOMPARE(typed, QStringLiteral("/proc/x.pdf"));
    QVERIFY2(longestGapMs < 1000, qPrintable(QString::number(longestGapMs)));
}

// Each row gives an output path that cannot be written and the sentence expected for it. The test
// puts its own folder in place of %1.
void PrintCommandsTest::a_file_that_cannot_be_written_gets_its_reason_data()
{
    QTest::addColumn<QString>("path"); // below the test's folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder that does not exist")
        << QStringLiteral("fehlt/liste.pdf") << QStringLiteral("Den Ordner %1/fehlt gibt es nicht.");
    QTest::newRow("a file used as a folder")
        << QStringLiteral("preisliste.txt/liste.pdf") << QStringLiteral("%1/preisliste.txt ist eine Datei, kein Ordner.");
    // 296 letters and the 4 characters of ".pdf" make 300, more than the 255 bytes common Linux
    // file systems allow for one name.
    const QString longName = QString(296, QChar('n')) + QStringLiteral(".pdf");
    QTest::newRow("a name of 300 characters")
        << longName << QStringLiteral("Der Name der Datei %1/") + longName + QStringLiteral(" ist zu lang.");
}

// Enters a bad path in the print dialog, presses OK and checks the reason given, and that the
// attempt leaves nothing behind in the folder.
void PrintCommandsTest::a_file_that_cannot_be_written_gets_its_reason()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QVERIFY(load(5));
    // Taken after loading, so that files the load has left count as already there. The same
    // listing at the end must be equal, which rules out an empty PDF or a newly created folder.
    const QStringList files = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // A usable file name to begin with, so the dialog opens set to file output. The bad path is
    // entered only afterwards.
    m_form->printController()->printer().setOutputFileName(pdfPath(QStringLiteral("anfang.pdf")));

    QString message;
    Qt::TextFormat format = Qt::AutoText;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return;
        dialog->findChild<QLineEdit *>(QStringLiteral("filename"))->setText(pdfPath(path));
        // The dialog's own OK button, whose checks a call of accept() would pass by; clicked
        // once this answer has returned, so that a box the click opens is answered as well.
        for (auto *buttons : dialog->findChildren<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly))
            if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
                QMetaObject::invokeMethod(ok, &QPushButton::click, Qt::QueuedConnection);
    });
    answerer.thenMessage(&message, nullptr, &format);
    // This answer is needed only if the print dialog is still open after the message. Otherwise it
    // stays unused, which is why this test does not ask for allAnswered().
    answerer.then([](QWidget *modal) {
        if (auto *dialog = qobject_cast<QPrintDialog *>(modal)) // still open: it turned the file down itself
            dialog->reject();
    });
    m_form->Print->trigger();
    QCOMPARE(message, QStringLiteral("Der Druck ist fehlgeschlagen: ") + reason.arg(m_dir->path()));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
    QVERIFY(m_form->Print->isEnabled());
}

// Starts a comparison with an older list while the preview is open. The preview must take over the
// additional rows and columns, and printing from it must give the new pages.
void PrintCommandsTest::an_open_preview_follows_a_comparison_that_lands()
{
    // 60 rows are two pages; the older list adds 60 gone articles: three pages.
    QVERIFY(load(60));
    // None of the older list's "Alt" articles is in the loaded list, so all 60 count as gone. The
    // backslash before the comma keeps a price such as 1,00 in one field.
    QByteArray older = Captions;
    for (int i = 0; i < 60; ++i)
        older += "Alt " + QByteArray::number(i) + ",Weg-" + QByteArray::number(i) + ",Text,,,,,,1\\,00,2\\,00,\n";
    QFile olderFile(m_dir->filePath("alt.txt"));
    QVERIFY(olderFile.open(QIODevice::WriteOnly));
    olderFile.write(older);
    olderFile.close();
    const QString pdf = pdfPath("aus-der-ansicht.pdf");
    m_form->printController()->printer().setOutputFileName(pdf);

    ComparisonController *comparison = m_form->comparisonController();
    QStringList shownBefore, shownAfter;
    std::size_t columnsBefore = 0, columnsAfter = 0;
    bool landed = false;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *preview = qobject_cast<PrintPreviewDialog *>(modal);
        if (!preview)
            return;
        columnsBefore = preview->pages().columnWidths().size();
        shownBefore << preview->PageCountLabel->text() << preview->pages().footerText(0);
        comparison->compareWith(olderFile.fileName());
        // Waiting runs the event loop inside the open preview. Both conditions are needed: that
        // nothing is being read is also true if the comparison never came about.
        landed = QTest::qWaitFor([&] { return !comparison->reading() && comparison->comparing(); }, 10000);
        QTest::qWait(50); // the preview takes the new grid once it has settled
        columnsAfter = preview->pages().columnWidths().size();
        shownAfter << preview->PageCountLabel->text() << preview->pages().footerText(0);
        answerNested(preview, [&] { preview->PrintButton->click(); }, [&](QWidget *nested) {
            if (auto *dialog = qobject_cast<QPrintDialog *>(nested))
                dialog->accept();
        });
    });
    m_form->PrintPreview->trigger();
    QVERIFY(answerer.allAnswered());
    QVERIFY(landed);
    // The comparison adds two columns, from 6 to 8, and the page count goes from 2 to 3 as 60 rows
    // become 120.
    QCOMPARE(columnsBefore, std::size_t(6));
    QCOMPARE(shownBefore, (QStringList{"von 2", "Seite 1 von 2"}));
    QCOMPARE(columnsAfter, std::size_t(8));
    QCOMPARE(shownAfter, (QStringList{"von 3", "Seite 1 von 3"}));
    // What the preview showed last is what was printed.
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 3);
    QVERIFY(pages.first().contains(QStringLiteral("Seite 1 von 3")));
    QVERIFY(pages.first().contains(QStringLiteral("Änderung")));
    QVERIFY(pages.last().contains(QStringLiteral("entfallen")));
}

// Chooses the output file with the "..." button of the print dialog and checks that the file
// dialog uses the shared icon provider, and that the choice reaches both the field and the
// printer.
void PrintCommandsTest::the_output_files_browse_button_lists_by_name_only()
{
    QVERIFY(load(5));
    const QString pdf = pdfPath("gewaehlt.pdf");
    // The starting name differs from the chosen one, so the field can only show the latter if the
    // file dialog's result was taken over.
    m_form->printController()->printer().setOutputFileName(pdfPath("anfang.pdf"));
    bool nameOnly = false;
    QString chosen;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return;
        auto *browse = dialog->findChild<QAbstractButton *>(QStringLiteral("fileBrowser"));
        if (!browse)
            return;
        // The click returns once the file dialog is closed. Only then does the field hold the new
        // path, so it is read after this call and before the print dialog is accepted.
        answerNested(dialog, [&] { browse->click(); }, [&](QWidget *nested) {
            auto *files = qobject_cast<QFileDialog *>(nested);
            if (!files)
                return;
            nameOnly = files->iconProvider() == nameOnlyFileIconProvider();
            typeIntoFileDialog(files, pdf);
        });
        chosen = dialog->findChild<QLineEdit *>(QStringLiteral("filename"))->text();
        dialog->accept();
    });
    m_form->Print->trigger();
    QVERIFY(answerer.allAnswered());
    QVERIFY2(nameOnly, "the file dialog of the \"...\" button tells types by name only");
    QCOMPARE(chosen, pdf);
    QCOMPARE(pdfPageCount(pdf), 1);
}

int main(int argc, char *argv[])
{
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    PrintCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PrintCommandsTest.moc"
