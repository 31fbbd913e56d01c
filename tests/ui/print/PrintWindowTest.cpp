/*
 * Gives each print test a fresh main window, temporary directory and A4 PDF printer, and takes
 * them down again afterwards. The loaders write a list into that directory and read it through the
 * window; printing then goes through the real dialog. Helpers report failure as false, so the
 * tests must check what they return.
 */
#include "PrintWindowTest.h"

void PrintWindowTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    m_form->setLoadPacing({std::chrono::microseconds(0), std::chrono::microseconds(0)});
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // Every page has the same paper, whatever the machine's printers.
    QPrinter &printer = m_form->printController()->printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

void PrintWindowTest::cleanup()
{
    // The global pointer is cleared first, so it never points to a deleted form; the directory
    // goes last, after the form that used its files.
    Form1 = nullptr;
    m_form.reset();
    m_dir.reset();
}

bool PrintWindowTest::load(int count, const QString &name)
{
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(Captions + numberedArticles(count));
    file.close();
    return loadThroughWindow(*m_form, file.fileName()).answered;
}

bool PrintWindowTest::loadList(const QByteArray &bytes, const QByteArray &older)
{
    QFile file(m_dir->filePath(QStringLiteral("liste.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (!loadThroughWindow(*m_form, file.fileName()).answered)
        return false;
    if (older.isEmpty())
        return true;
    QFile olderFile(m_dir->filePath(QStringLiteral("alt.txt")));
    if (!olderFile.open(QIODevice::WriteOnly) || olderFile.write(older) != older.size())
        return false;
    olderFile.close();
    ComparisonController *comparison = m_form->comparisonController();
    comparison->compareWith(olderFile.fileName());
    // The older list is read while events run: up to ten seconds are allowed, and the comparison
    // must then be on.
    return QTest::qWaitFor([&] { return !comparison->reading(); }, 10000) && comparison->comparing();
}

bool PrintWindowTest::printThroughDialog(const QString &pdf, const std::function<void(QPrintDialog *)> &inDialog)
{
    m_form->printController()->printer().setOutputFileName(pdf);
    // Set up before the key press, because the shortcut's handler waits in the modal dialog:
    // keyClick returns only after the answer below has accepted it.
    ModalAnswerer answerer;
    bool sawDialog = false;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return;
        sawDialog = true;
        if (inDialog)
            inDialog(dialog);
        dialog->accept();
    });
    m_form->activateWindow();
    if (!QTest::qWaitForWindowActive(m_form.get()))
        return false;
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : m_form.get(), Qt::Key_P, Qt::ControlModifier);
    return sawDialog && QFileInfo::exists(pdf);
}
