#pragma once

#include <QString>

#include <exception>
#include <new>
#include <utility>

class QWidget;

// Shows an error that escaped a command: the error icon, one OK button, the application's
// name as caption and the message as plain text. The program goes on afterwards.
void showErrorDisplay(QWidget *parent, const QString &message);
// What the error display says when memory ran out: the library's own words are English.
QString outOfMemoryMessage();

// Runs a command handler so that an exception it throws ends in the error display instead
// of unwinding through Qt's event handling, which is not made for it.
template<typename Handler>
void runGuarded(QWidget *parent, Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::bad_alloc &) {
        showErrorDisplay(parent, outOfMemoryMessage());
    } catch (const std::exception &error) {
        showErrorDisplay(parent, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showErrorDisplay(parent, QString());
    }
}
