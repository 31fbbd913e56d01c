#include "FindBar.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>

namespace {
// The field's background while nothing matches: the light red that marks input a line edit
// cannot take.
const QColor NoMatchBackground(255, 102, 102);
} // namespace

FindBar::FindBar(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    CloseButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, CloseButton));
    m_fieldPalette = FindEdit->palette();
    FindEdit->installEventFilter(this);

    connect(FindEdit, &QLineEdit::textChanged, this, &FindBar::textChanged);
    connect(NextButton, &QToolButton::clicked, this, &FindBar::nextRequested);
    connect(PreviousButton, &QToolButton::clicked, this, &FindBar::previousRequested);
    connect(OnlyMatchesBox, &QCheckBox::toggled, this, &FindBar::onlyMatchesToggled);
    connect(CloseButton, &QToolButton::clicked, this, &FindBar::closeRequested);
}

void FindBar::open()
{
    show();
    FindEdit->setFocus(Qt::ShortcutFocusReason);
    FindEdit->selectAll();
}

void FindBar::showResult(const QString &result, bool noMatch)
{
    ResultLabel->setText(result);
    // In a narrow window the label may be cut; its tip then still holds the whole result.
    ResultLabel->setToolTip(result);
    if (noMatch == m_noMatch)
        return;
    m_noMatch = noMatch;
    QPalette palette = m_fieldPalette;
    if (noMatch)
        palette.setColor(QPalette::Base, NoMatchBackground);
    FindEdit->setPalette(palette);
}

void FindBar::setOnlyMatches(bool on)
{
    const QSignalBlocker quiet(OnlyMatchesBox);
    OnlyMatchesBox->setChecked(on);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Enter steps to the next match, Shift+Enter to the one before, as in a browser.
    if (watched == FindEdit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                emit previousRequested();
            else
                emit nextRequested();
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
