#include "ErrorDisplay.h"

#include <QApplication>
#include <QMessageBox>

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
