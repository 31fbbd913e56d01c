/*
 * Shows errors in a modal box and turns the exception being handled into such a message.
 */
#include "ErrorDisplay.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <new>

void showErrorDisplay(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString outOfMemoryMessage()
{
    return QStringLiteral("Nicht genug Arbeitsspeicher.");
}

void showCurrentException(QWidget *parent)
{
    try {
        // Throws the current exception again to sort it by type, so call this only inside a catch
        // block: with none active, the program terminates.
        throw;
    } catch (const std::bad_alloc &) {
        showErrorDisplay(parent, outOfMemoryMessage());
    } catch (const std::exception &error) {
        showErrorDisplay(parent, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showErrorDisplay(parent, QString());
    }
}
