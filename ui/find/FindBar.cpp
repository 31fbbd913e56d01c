/*
 * Turns input in the bar's widgets into signals and displays what its owner hands back. Button
 * clicks, edits and the switch are forwarded straight from the child widgets, while Enter and
 * Escape are caught as key events. The owner answers through showResult, which keeps the field's
 * tint in step with m_noMatch.
 */
#include "find/FindBar.h"
#include "ui_FindBar.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>

namespace {
// The field's background while nothing matches: the light red that marks input a line edit
// cannot take.
const QColor NoMatchBackground(255, 102, 102);
} // namespace

FindBar::FindBar(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::FindBar>())
{
    ui->setupUi(this);
    ui->CloseButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, ui->CloseButton));
    // Taken before any tint, so that showResult has the normal colours to go back to.
    m_fieldPalette = ui->FindEdit->palette();
    ui->FindEdit->installEventFilter(this);

    connect(ui->FindEdit, &QLineEdit::textChanged, this, &FindBar::textChanged);
    connect(ui->NextButton, &QToolButton::clicked, this, &FindBar::nextRequested);
    connect(ui->PreviousButton, &QToolButton::clicked, this, &FindBar::previousRequested);
    connect(ui->OnlyMatchesBox, &QCheckBox::toggled, this, &FindBar::onlyMatchesToggled);
    connect(ui->CloseButton, &QToolButton::clicked, this, &FindBar::closeRequested);
}

// Defined here because unique_ptr needs the complete Ui::FindBar to delete it, and the header only
// declares that type.
FindBar::~FindBar() = default;

QString FindBar::text() const
{
    return ui->FindEdit->text();
}

QString FindBar::result() const
{
    return ui->ResultLabel->text();
}

bool FindBar::onlyMatches() const
{
    return ui->OnlyMatchesBox->isChecked();
}

void FindBar::setOnlyMatchesEnabled(bool enabled)
{
    ui->OnlyMatchesBox->setEnabled(enabled);
}

void FindBar::open()
{
    show();
    ui->FindEdit->setFocus(Qt::ShortcutFocusReason);
    ui->FindEdit->selectAll();
}

void FindBar::showResult(const QString &result, bool noMatch)
{
    ui->ResultLabel->setText(result);
    // The label breaks into lines where the window is narrow; its tip holds the whole result too.
    ui->ResultLabel->setToolTip(result);
    // The palette is touched only when the state flips: a second "Kein Treffer" in a row changes
    // just the label.
    if (noMatch == m_noMatch)
        return;
    m_noMatch = noMatch;
    QPalette palette = m_fieldPalette;
    if (noMatch)
        palette.setColor(QPalette::Base, NoMatchBackground);
    ui->FindEdit->setPalette(palette);
}

void FindBar::setOnlyMatches(bool on)
{
    // Without the blocker, FindController's own resets, as in closeFindBar, would come back to it
    // through onlyMatchesToggled.
    const QSignalBlocker quiet(ui->OnlyMatchesBox);
    ui->OnlyMatchesBox->setChecked(on);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Enter steps to the next match, Shift+Enter to the one before, as in a browser.
    if (watched == ui->FindEdit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Tested as a bit, not for equality, since Enter on the keypad also carries
            // KeypadModifier.
            if (key->modifiers() & Qt::ShiftModifier)
                emit previousRequested();
            else
                emit nextRequested();
            // Consumed here, so the line edit never handles Enter itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
