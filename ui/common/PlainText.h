#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Texts from outside (file names, the list's cells) are always shown as they are, never as
// markup: the two ways the window shows them in a widget of its own.

// A modal box with one OK button, the application's name as caption and `text` as plain text.
void showPlainMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text);
// The same box shown without waiting for it: modal for the whole application, and gone once
// closed. The caller hears of that through its finished() signal.
QMessageBox *openPlainMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text);

// A tooltip for `text`: a tip that looks like markup is shown as markup, so the text is
// escaped, and it keeps its lines and spaces.
QString plainToolTip(const QString &text);
