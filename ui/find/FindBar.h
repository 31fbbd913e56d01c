#pragma once

#include <QPalette>
#include <QWidget>

#include <memory>

namespace Ui {
class FindBar;
}

// The find bar below the price grid: the text to find, steps to the next and previous
// match, the switch that shows only the matching rows, the result of the last step and a
// close button. It only reports what the user asks for; what is found is up to its owner.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(QWidget *parent = nullptr);
    ~FindBar() override;

    QString text() const;
    // Shows the bar with the keyboard in its field and the field's text selected, so that
    // typing replaces it.
    void open();

    // The result line; `noMatch` tints the field as for input that cannot be taken.
    void showResult(const QString &result, bool noMatch);
    QString result() const;
    bool showsNoMatch() const { return m_noMatch; }

    bool onlyMatches() const;
    // Sets the switch without reporting it as the user's choice.
    void setOnlyMatches(bool on);
    // The switch can be used: not while a list is read.
    void setOnlyMatchesEnabled(bool enabled);

signals:
    void textChanged(const QString &text);
    void nextRequested();
    void previousRequested();
    void onlyMatchesToggled(bool on);
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::FindBar> ui;
    QPalette m_fieldPalette;
    bool m_noMatch = false;
};
