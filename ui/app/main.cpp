#include "app/Application.h"
#include "common/ErrorDisplay.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/CommandLine.h"

#include <QIcon>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <memory>

namespace {

void refuse(const CommandLine &commandLine)
{
    std::fputs(("morvaly-viewer: " + commandLine.error + QLatin1Char('\n') + commandLineUsage()).toUtf8().constData(),
               stderr);
}

// Answers --help and --version with the exit code: 0, or 1 where the answer could not be
// written (a full disk); nothing for any other request.
std::optional<int> answered(const CommandLine &commandLine)
{
    if (commandLine.request == CommandLine::Request::Help)
        std::fputs(commandLineHelp().toUtf8().constData(), stdout);
    else if (commandLine.request == CommandLine::Request::Version)
        std::fputs(commandLineVersion().toUtf8().constData(), stdout);
    else
        return std::nullopt;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("morvaly-viewer: Die Ausgabe kann nicht geschrieben werden.\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version answer before anything needs a display. Options of Qt's own
    // (-platform, -display) are only known once the application has taken them out.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    const CommandLine early = parseCommandLine(given);
    if (const std::optional<int> exitCode = answered(early))
        return *exitCode;
    if (early.request == CommandLine::Request::Error
        && !std::all_of(early.unknownOptions.cbegin(), early.unknownOptions.cend(), isQtOption)) {
        refuse(early);
        return CommandLineErrorExitCode;
    }

    ViewerApplication application(argc, argv);
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    if (const std::optional<int> exitCode = answered(commandLine))
        return *exitCode;
    if (commandLine.request == CommandLine::Request::Error) {
        refuse(commandLine);
        return CommandLineErrorExitCode;
    }

    setUpApplication(application);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/mainicon.png")));

    // The About box goes before the main window when the program ends, as it was created after it.
    std::unique_ptr<TForm1> mainWindow;
    std::unique_ptr<TAboutBox> aboutBox;
    try {
        mainWindow = std::make_unique<TForm1>();
        Form1 = mainWindow.get();
        aboutBox = std::make_unique<TAboutBox>(mainWindow.get());
        AboutBox = aboutBox.get();

        mainWindow->show();
        // A list given on the command line (a file manager's "Öffnen mit") loads as if it had
        // been chosen with F1, once the window is there.
        if (!commandLine.priceList.isEmpty()) {
            TForm1 *window = mainWindow.get();
            QTimer::singleShot(0, window, [window, commandLine] {
                runGuarded(window, [window, &commandLine] { loadNamedList(*window, commandLine); });
            });
        }
        QApplication::exec();
    } catch (...) {
        showCurrentException(nullptr);
    }

    AboutBox = nullptr;
    aboutBox.reset();
    Form1 = nullptr;
    mainWindow.reset();
    return 0;
}
