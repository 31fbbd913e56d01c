/*
 * Turns the exception in flight into a modal message, choosing the text by the exception's type.
 */
#include "common/ErrorDisplay.h"

#include "common/PlainText.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <new>

void showErrorDisplay(QWidget *parent, const QString &message)
{
    showPlainMessage(parent, QMessageBox::Critical, message);
}

QString outOfMemoryMessage()
{
    return QStringLiteral("Nicht genug Arbeitsspeicher.");
}

void showCurrentException(QWidget *parent)
{
    try {
        // Rethrown so the handlers can sort it by type; bad_alloc comes first, as the handler for
        // its base std::exception would otherwise take it.
        throw;
    } catch (const std::bad_alloc &) {
        showErrorDisplay(parent, outOfMemoryMessage());
    } catch (const std::exception &error) {
        showErrorDisplay(parent, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showErrorDisplay(parent, QString());
    }
}
