#pragma once

#include <QCursor>
#include <QGuiApplication>

// The busy pointer over the program while some work of its owner runs on another thread.
// Each owner has its own; Qt stacks them, so the pointer is busy while any of them is.
class BusyPointer
{
public:
    BusyPointer() = default;
    ~BusyPointer() { show(false); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

    void show(bool busy)
    {
        if (busy == m_shown)
            return;
        m_shown = busy;
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_shown = false;
};
