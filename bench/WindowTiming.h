#pragma once

#include "app/Application.h"
#include "app/Unit1.h"
#include "grid/PriceGridModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace pricelist::bench {

// The program of one run, a process of its own: the application on the offscreen platform and
// its main window, 1200 by 800 pixels and shown.
struct RunWindow
{
    RunWindow(int &argc, char **argv) : application((qputenv("QT_QPA_PLATFORM", "offscreen"), argc), argv)
    {
        setUpApplication(application);
        Form1 = &form;
        form.resize(1200, 800);
        form.show();
    }
    ~RunWindow() { Form1 = nullptr; }
    RunWindow(const RunWindow &) = delete;
    RunWindow &operator=(const RunWindow &) = delete;

    ViewerApplication application;
    TForm1 form;
};

// One step through the main window, from the user's input until the window shows its result.
struct StepTiming
{
    std::chrono::steady_clock::duration total{};
    std::chrono::steady_clock::duration input{};      // how long the input itself held the window
    std::chrono::steady_clock::duration longestGap{}; // between the ticks of a timer: how long the window stopped
    std::chrono::steady_clock::duration longestGapEnd{}; // when that gap ended, from the input on
};

// The ticks' interval in milliseconds. The ticks themselves take a share of the processor
// from work on other threads: on two cores a 1 ms tick made a first sort of a million rows
// about 30 ms slower than a 10 ms one.
inline int tickMilliseconds = 1;

// Runs `input`, then lets the window handle events until `done` holds. The window sleeps while
// it waits, so that work on other threads has the cores.
inline StepTiming timeStep(const std::function<void()> &input, const std::function<bool()> &done)
{
    using Clock = std::chrono::steady_clock;
    QApplication::processEvents();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(tickMilliseconds);
    Clock::time_point lastTick;
    StepTiming timing;
    Clock::time_point start;
    const auto tick = [&](Clock::time_point now) {
        if (now - lastTick > timing.longestGap) {
            timing.longestGap = now - lastTick;
            timing.longestGapEnd = now - start;
        }
        lastTick = now;
    };
    QObject::connect(&ticker, &QTimer::timeout, [&] { tick(Clock::now()); });
    ticker.start();
    start = Clock::now();
    lastTick = start;
    input();
    timing.input = Clock::now() - start;
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    const auto end = Clock::now();
    tick(end);
    timing.total = end - start;
    return timing;
}

// Prints "STEP name milliseconds", the line in which a run tells its parent a step's time.
inline void reportStep(const std::string &step, std::chrono::steady_clock::duration spent)
{
    std::printf("STEP %s %.3f\n", step.c_str(), std::chrono::duration<double, std::milli>(spent).count());
    std::fflush(stdout);
}

// Times one step (timeStep) and reports its time and, apart, the longest gap between the ticks.
inline void measureStep(const std::string &step, const std::function<void()> &input, const std::function<bool()> &done)
{
    const StepTiming timing = timeStep(input, done);
    reportStep(step, timing.total);
    reportStep(step + ", longest gap between " + std::to_string(tickMilliseconds) + " ms ticks", timing.longestGap);
}

// Lets the window handle events for `milliseconds`, as a person waits.
inline void waitInWindow(double milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(milliseconds);
    while (std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Loads `path` into the window as a drop would, closing the message at its end.
inline void loadClosingTheMessage(TForm1 &form, const QString &path)
{
    QTimer answerer;
    answerer.setInterval(1);
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
    });
    answerer.start();
    form.loadPriceListFile(path);
    while (form.gridModel()->loading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    answerer.stop();
    QApplication::processEvents();
}

// "min / median / max" of `values` (not empty), each in `format`.
inline std::string minMedianMax(std::vector<double> values, const char *format)
{
    std::sort(values.begin(), values.end());
    char text[160];
    const std::string f = std::string(format) + " / " + format + " / " + format;
    std::snprintf(text, sizeof text, f.c_str(), values.front(), values[values.size() / 2], values.back());
    return text;
}

} // namespace pricelist::bench
