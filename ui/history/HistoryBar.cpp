/*
 * Shows a text with its tooltip, and turns both the close button and a plain Escape into the same
 * closeRequested() signal, leaving the closing itself to whoever listens.
 */
#include "history/HistoryBar.h"
#include "ui_HistoryBar.h"

#include "common/PlainText.h"

#include <QKeyEvent>

HistoryBar::HistoryBar(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::HistoryBar>())
{
    ui->setupUi(this);
    connect(ui->CloseButton, &QToolButton::clicked, this, &HistoryBar::closeRequested);
}

// Defined here, where Ui::HistoryBar is a complete type, as the unique_ptr member needs that to
// delete it.
HistoryBar::~HistoryBar() = default;

void HistoryBar::showText(const QString &text, const QString &tip)
{
    ui->SummaryLabel->setText(text);
    // The label breaks into lines where the window is narrow; the tip holds the whole text.
    const QString &whole = tip.isEmpty() ? text : tip;
    ui->SummaryLabel->setToolTip(whole.isEmpty() ? QString() : plainToolTip(whole));
}

QString HistoryBar::text() const
{
    return ui->SummaryLabel->text();
}

void HistoryBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
