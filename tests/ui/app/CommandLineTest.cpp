// The command line: what it asks for, and a list named on it loading as F1 loads it. The
// program's own answers on standard output and its exit codes are checked on the real program
// (real_window_test.sh).

#include "app/Application.h"
#include "ModalAnswerer.h"
#include "app/Unit1.h"
#include "app/CommandLine.h"

#include <QTemporaryDir>
#include <QtTest>

// The first three tests look only at what parseCommandLine() returns. The last one passes such a
// result on to loadNamedList() with a shown form and compares the message that comes up.
class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void addresses_data();
    void addresses();
    void qtsOwnOptionsAreKnownAsSuch();
    void namedListLoadsAsChosenWithF1_data();
    void namedListLoadsAsChosenWithF1();
};

// The arguments stand here without the program's name, which requests() puts in front.
void CommandLineTest::requests_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("priceList");
    QTest::addColumn<QString>("error");
    using R = CommandLine::Request;
    QTest::newRow("nothing: the window as designed") << QStringList{} << int(R::Run) << "" << "";
    QTest::newRow("a list") << QStringList{"preise.txt"} << int(R::Run) << "preise.txt" << "";
    QTest::newRow("of several lists the first") << QStringList{"a.txt", "b.txt"} << int(R::Run) << "a.txt" << "";
    QTest::newRow("a name that looks like an option, after --") << QStringList{"--", "-x.txt"} << int(R::Run) << "-x.txt"
                                                                << "";
    QTest::newRow("--help") << QStringList{"--help"} << int(R::Help) << "" << "";
    // Help wins even over a list named before it, and the list is then not reported.
    QTest::newRow("-h, also with a list") << QStringList{"a.txt", "-h"} << int(R::Help) << "" << "";
    QTest::newRow("--version") << QStringList{"--version"} << int(R::Version) << "" << "";
    QTest::newRow("-v") << QStringList{"-v"} << int(R::Version) << "" << "";
    QTest::newRow("an unknown long option") << QStringList{"--bunt"} << int(R::Error) << ""
                                            << "Unbekannte Option „--bunt“.";
    QTest::newRow("an unknown short option") << QStringList{"-x", "a.txt"} << int(R::Error) << ""
                                             << "Unbekannte Option „-x“.";
    // Several letters after one dash count as a single word, not as the options x, y and z, and
    // the message repeats the dash as typed.
    QTest::newRow("an unknown word after one dash, as written") << QStringList{"-xyz"} << int(R::Error) << ""
                                                                << "Unbekannte Option „-xyz“.";
    // The message names the option only; the part from the equals sign on is cut off.
    QTest::newRow("an unknown option with a value") << QStringList{"--bunt=rot"} << int(R::Error) << ""
                                                    << "Unbekannte Option „--bunt“.";
}

// For an address that can be reached, priceList is the decoded local path. For one that cannot, it
// is the argument exactly as given, so that a message can repeat it.
void CommandLineTest::addresses_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("priceList");
    QTest::addColumn<bool>("unreachable");
    QTest::newRow("a file address") << "file:///tmp/preise.txt" << "/tmp/preise.txt" << false;
    // %20 is a space, and %C3%A4 are the two UTF-8 bytes of the one letter ä.
    QTest::newRow("percent escapes decoded") << "file:///tmp/preise%20neu%C3%A4.txt" << "/tmp/preise neuä.txt" << false;
    QTest::newRow("localhost is this machine") << "file://localhost/tmp/p.txt" << "/tmp/p.txt" << false;
    QTest::newRow("LOCALHOST too") << "file://LOCALHOST/tmp/p.txt" << "/tmp/p.txt" << false;
    QTest::newRow("one slash") << "file:/tmp/p.txt" << "/tmp/p.txt" << false;
    QTest::newRow("another host's file") << "file://server/tmp/p.txt" << "file://server/tmp/p.txt" << true;
    // A NUL would end the path early in system calls that take C strings, so the address counts as
    // unreachable and stays undecoded.
    QTest::newRow("a NUL in the path") << "file:///tmp/a%00b.txt" << "file:///tmp/a%00b.txt" << true;
    QTest::newRow("a relative file address") << "file:p.txt" << "file:p.txt" << true;
    QTest::newRow("a web address") << "https://example.com/p.txt" << "https://example.com/p.txt" << true;
    // Read as an address this would have the scheme "preise", yet it has to be taken as a file
    // name.
    QTest::newRow("a file name with a colon is a file") << "preise:2024.txt" << "preise:2024.txt" << false;
}

void CommandLineTest::addresses()
{
    QFETCH(QString, argument);
    QFETCH(QString, priceList);
    QFETCH(bool, unreachable);
    const CommandLine commandLine = parseCommandLine({"morvaly-viewer", argument});
    // An unreachable address is no error of the command line: the request stays Run, and only the
    // flag below tells.
    QCOMPARE(commandLine.request, CommandLine::Request::Run);
    QCOMPARE(commandLine.priceList, priceList);
    QCOMPARE(commandLine.priceListUnreachable, unreachable);
}

void CommandLineTest::requests()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, request);
    QFETCH(QString, priceList);
    QFETCH(QString, error);
    const CommandLine commandLine = parseCommandLine(QStringList{"morvaly-viewer"} + arguments);
    QCOMPARE(int(commandLine.request), request);
    QCOMPARE(commandLine.priceList, priceList);
    QCOMPARE(commandLine.error, error);
}

void CommandLineTest::qtsOwnOptionsAreKnownAsSuch()
{
    QVERIFY(isQtOption(QStringLiteral("platform")));
    QVERIFY(isQtOption(QStringLiteral("display")));
    QVERIFY(!isQtOption(QStringLiteral("bunt")));
    const CommandLine commandLine = parseCommandLine({"morvaly-viewer", "-platform", "offscreen"});
    QCOMPARE(commandLine.request, CommandLine::Request::Error);
    // The name is reported without its dash, the form isQtOption() takes, and the value
    // "offscreen" is not listed as an option.
    QCOMPARE(commandLine.unknownOptions, QStringList{"platform"});
}

void CommandLineTest::namedListLoadsAsChosenWithF1_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("a list") << "preise.txt" << "1 Daten wurden eingelesen!";
    QTest::newRow("a missing file") << "fehlt.txt" << "Kann die Datei: %1/fehlt.txt nicht zum lesen öffnen! ";
    QTest::newRow("a folder") << "ordner" << "Kann die Datei: %1/ordner nicht zum lesen öffnen! ";
    QTest::newRow("the list's address") << "file://%1/preise.txt" << "1 Daten wurden eingelesen!";
    QTest::newRow("an address of another host, as given")
        << "file://server%1/preise.txt" << "Kann die Datei: file://server%1/preise.txt nicht zum lesen öffnen! ";
}

void CommandLineTest::namedListLoadsAsChosenWithF1()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    {
        // The block ends the life of the QFile, which writes out and closes the file before the
        // form reads it.
        QFile list(dir.filePath(QStringLiteral("preise.txt")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The first line holds the column names, so these two lines make one record, and the
        // expected message counts 1.
        list.write("Bezeichnung,Nummer,\nSchraube,1,\n");
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ordner")));
    TForm1 form;
    Form1 = &form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Relative to the folder the program was started in, as a shell gives it.
    const QString started = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ModalAnswerer answerer;
    QString shown;
    // Arranged before the load starts, so that the message is caught whether it comes up within
    // loadNamedList() or during the wait.
    answerer.thenMessage(&shown);
    const QString folder = QDir(dir.path()).absolutePath();
    // arg() is called only where there is a %1, since without one it prints a warning about a
    // missing place marker.
    loadNamedList(form, parseCommandLine({"morvaly-viewer", name.contains(QLatin1String("%1")) ? name.arg(folder) : name}));
    QVERIFY(waitUntilLoaded(form));
    QDir::setCurrent(started);
    // Cleared before QCOMPARE, which returns at once on a mismatch; the form is destroyed with
    // this function, and the global would be left pointing at it.
    Form1 = nullptr;
    QCOMPARE(shown, message.contains(QLatin1String("%1")) ? message.arg(folder) : message);
}

int main(int argc, char *argv[])
{
    // Widgets cannot be made without an application object, so it has to exist before qExec() runs
    // the test that creates a form.
    ViewerApplication application(argc, argv);
    setUpApplication(application);
    CommandLineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CommandLineTest.moc"
