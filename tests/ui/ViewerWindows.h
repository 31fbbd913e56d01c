#pragma once

#include "app/Unit1.h"
#include "app/Unit2.h"

#include <QTest>

#include <chrono>
#include <memory>

// The program's two windows as the entry routine makes them, for one test function: the main
// window shown and active, the About box hidden, both reached through Form1 and AboutBox.
class ViewerWindows
{
public:
    // False when the main window did not come up.
    [[nodiscard]] bool open()
    {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        about = std::make_unique<TAboutBox>(form.get());
        AboutBox = about.get();
        // Events run before every line, so that a test can step into a short load.
        form->setLoadPacing({std::chrono::microseconds(0), std::chrono::microseconds(0)});
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return false;
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }

    // The About box goes first, as when the program ends.
    void close()
    {
        AboutBox = nullptr;
        about.reset();
        Form1 = nullptr;
        form.reset();
    }

    std::unique_ptr<TForm1> form;
    std::unique_ptr<TAboutBox> about;
};
