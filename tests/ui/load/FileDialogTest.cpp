// The file dialog as a user meets it while the viewer keeps working: typing with name
// completion, and folders that hold files which block when read.

#include "app/Application.h"
#include "FreezeWatchdog.h"
#include "ModalAnswerer.h"
#include "ViewerWindows.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>

namespace {

QLineEdit *nameField(QFileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QByteArray longList(int articles)
{
    QByteArray bytes = "Bezeichnung,Artikelnummer,Text,,,,,,Preis,Brutto,\n";
    for (int i = 0; i < articles; ++i)
        bytes += "Artikel " + QByteArray::number(i) + ",A-" + QByteArray::number(i) + ",Text,,,,,,1\\,00,2\\,00,\n";
    return bytes;
}

} // namespace

class FileDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nothingIsKeptBetweenRuns(); // first: the dialog's folder of this run would count too
    void completionListGoesWithTheDialog();
    void listingAFolderNeverReadsItsFiles();

private:
    ViewerWindows m_windows;
    std::unique_ptr<TForm1> &m_form = m_windows.form;
};

void FileDialogTest::init()
{
    QVERIFY(m_windows.open());
}

void FileDialogTest::cleanup()
{
    m_windows.close();
}

void FileDialogTest::completionListGoesWithTheDialog()
{
    // The user types the start of a name, the completion list opens, the user types the rest
    // and presses Enter. During the load that follows nothing of the dialog is left, and
    // F12 ends the load and the program.
    QTemporaryDir dir;
    QFile list(dir.filePath(QStringLiteral("preisliste.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(longList(20000));
    list.close();

    bool completionShown = false;
    bool leftoverDuringLoad = true;
    bool modalDuringLoad = true;
    QAbstractItemView *completionList = nullptr;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        // The folder is listed before the user types, as it is for a person who has looked.
        auto *listing = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        QVERIFY(listing);
        QTRY_VERIFY(listing->model()->rowCount(listing->rootIndex()) > 0);
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QLineEdit *field = nameField(dialog);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        completionList = field->completer()->popup();
        QTest::keyClicks(field, QStringLiteral("pre"));
        completionShown = QTest::qWaitFor([&] { return completionList->isVisible(); }, 5000);
        QTest::keyClicks(field, QStringLiteral("isliste.txt"));
        // While the list shows, it has the keyboard: Enter goes to it.
        QTest::keyClick(completionList->isVisible() ? static_cast<QWidget *>(completionList) : field, Qt::Key_Return);
        if (dialog->isVisible())
            QTest::keyClick(field, Qt::Key_Return);
        QTimer::singleShot(0, [&] {
            // The folder may finish loading only now: give the list every chance to come back.
            QTest::qWait(300);
            leftoverDuringLoad = completionList->isVisible() || QApplication::activePopupWidget();
            modalDuringLoad = QApplication::activeModalWidget() != nullptr;
            m_form->activateWindow();
            [[maybe_unused]] const bool active =
                QTest::qWaitFor([&] { return QApplication::activeWindow() == m_form.get(); }, 2000);
            QTest::keyClick(m_form.get(), Qt::Key_F12);
        });
    });
    QString messageAfterAll; // should F12 not end the load, its closing message is answered here
    answerer.thenMessage(&messageAfterAll);

    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(completionShown);
    QVERIFY(!leftoverDuringLoad);
    QVERIFY(!modalDuringLoad);
    QVERIFY2(!m_form->isVisible(), "F12 during the load did not close the window");
    QVERIFY2(messageAfterAll.isEmpty(), qPrintable(messageAfterAll));
}

void FileDialogTest::listingAFolderNeverReadsItsFiles()
{
    // /proc holds files that never answer a read: kmsg waits for the next kernel message.
    // Only root may open it, and then reading it blocks; elsewhere there is nothing to show.
    if (!QFileInfo(QStringLiteral("/proc/kmsg")).isReadable())
        QSKIP("/proc/kmsg cannot be read by this user, so it cannot block either");

    FreezeWatchdog watchdog(std::chrono::seconds(20));
    long long longestGapMs = 0;
    ModalAnswerer answerer;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QLineEdit *field = nameField(dialog);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("/proc/"));
        dialog->setDirectory(QStringLiteral("/proc")); // the list and its type column show /proc
        QTest::keyClicks(field, QStringLiteral("k"));
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer gap;
        gap.start();
        while (clock.elapsed() < 2000) {
            QTest::qWait(20);
            longestGapMs = std::max(longestGapMs, gap.restart());
        }
        dialog->reject();
    });

    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    QVERIFY2(longestGapMs < 1000, qPrintable(QString::number(longestGapMs)));
}

// What Qt's file dialog of an earlier run would have left in the user's settings.
const QByteArray EarlierRunsSettings = "[FileDialog]\nlastVisited=file:///proc\nqtVersion=6.4.2\n"
                                       "history=file:///proc\nviewMode=List\n";

QString configHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

void FileDialogTest::nothingIsKeptBetweenRuns()
{
    // The dialog neither opens where an earlier run left it nor writes where it has been.
    QCOMPARE_NE(m_form->OpenDialog1->directory().absolutePath(), QStringLiteral("/proc"));
    ModalAnswerer answerer;
    answerer.then([](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->setDirectory(QDir::tempPath());
        dialog->reject();
    });
    m_form->LoadPreisliste->trigger();
    QVERIFY(waitUntilLoaded(*m_form));
    QVERIFY(answerer.allAnswered());
    cleanup(); // the dialog goes with the window, and would write its settings then

    QDir config(configHome());
    QCOMPARE(config.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("QtProject.conf")});
    QFile settings(config.filePath(QStringLiteral("QtProject.conf")));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), EarlierRunsSettings);
}

int main(int argc, char *argv[])
{
    // A settings folder of the test's own, holding what an earlier run of Qt's dialog wrote.
    QTemporaryDir settingsHome;
    QFile settings(settingsHome.filePath(QStringLiteral("QtProject.conf")));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(EarlierRunsSettings) != EarlierRunsSettings.size())
        return 1;
    settings.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.path()));

    ViewerApplication application(argc, argv);
    setUpApplication(application);
    FileDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FileDialogTest.moc"
