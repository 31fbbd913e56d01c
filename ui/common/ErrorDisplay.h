#pragma once

#include <QString>

#include <utility>

class QWidget;

// Shows an error that escaped a command: the error icon, one OK button, the application's
// name as caption and the message as plain text. The program goes on afterwards.
void showErrorDisplay(QWidget *parent, const QString &message);
// What the error display says when memory ran out: the library's own words are English.
QString outOfMemoryMessage();

// Shows the exception being handled in the error display: its message, or an empty one
// for an exception that carries none. Call it only from inside a catch block.
void showCurrentException(QWidget *parent);

// Runs a command handler so that an exception it throws ends in the error display instead
// of unwinding through Qt's event handling, which is not made for it.
template<typename Handler>
void runGuarded(QWidget *parent, Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        showCurrentException(parent);
    }
}
