#include "Application.h"
#include "ErrorDisplay.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QIcon>

#include <memory>

int main(int argc, char *argv[])
{
    ViewerApplication application(argc, argv);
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
