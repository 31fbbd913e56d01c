/*
 * Turns the widgets of the generated form into four signals and lets its owner set the label, the
 * switch and which controls are enabled. It holds no state of its own besides the form: the text
 * is read back from the label, and what follows a click is up to whoever is connected.
 */
#include "compare/ComparisonBar.h"
#include "ui_ComparisonBar.h"

#include "common/PlainText.h"

#include <QKeyEvent>
#include <QSignalBlocker>

ComparisonBar::ComparisonBar(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::ComparisonBar>())
{
    ui->setupUi(this);
    connect(ui->OnlyChangesBox, &QCheckBox::toggled, this, &ComparisonBar::onlyChangesToggled);
    connect(ui->NextChangeButton, &QToolButton::clicked, this, &ComparisonBar::nextChangeRequested);
    connect(ui->PreviousChangeButton, &QToolButton::clicked, this, &ComparisonBar::previousChangeRequested);
    connect(ui->CloseButton, &QToolButton::clicked, this, &ComparisonBar::closeRequested);
}

ComparisonBar::~ComparisonBar() = default;

void ComparisonBar::showText(const QString &text)
{
    ui->SummaryLabel->setText(text);
    // The label breaks into lines where the window is narrow; its tip holds the whole text too.
    ui->SummaryLabel->setToolTip(text.isEmpty() ? QString() : plainToolTip(text));
}

QString ComparisonBar::text() const
{
    return ui->SummaryLabel->text();
}

void ComparisonBar::setOnlyChanges(bool on)
{
    // Without the blocker, setChecked would emit toggled and so onlyChangesToggled, as if the user
    // had clicked.
    const QSignalBlocker quiet(ui->OnlyChangesBox);
    ui->OnlyChangesBox->setChecked(on);
}

// The close button stays enabled throughout, so a reading can still be stopped from the bar.
void ComparisonBar::setComparisonShown(bool shown)
{
    for (QWidget *control : {static_cast<QWidget *>(ui->OnlyChangesBox), static_cast<QWidget *>(ui->NextChangeButton),
                             static_cast<QWidget *>(ui->PreviousChangeButton)})
        control->setEnabled(shown);
}

void ComparisonBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
