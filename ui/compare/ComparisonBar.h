#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ComparisonBar;
}

// The comparison bar below the price grid (and below the find bar): what the comparison with
// an older list found, or how far that list has been read; the switch that shows only the
// changed rows, steps to the previous and next change, and a close button. It only reports
// what the user asks for.
class ComparisonBar : public QWidget
{
    Q_OBJECT

public:
    explicit ComparisonBar(QWidget *parent = nullptr);
    ~ComparisonBar() override;

    // The label: the comparison's summary, or the progress of reading the older list.
    void showText(const QString &text);
    QString text() const;

    // Sets the switch without reporting it as the user's choice.
    void setOnlyChanges(bool on);
    // The switch and the steps work on a comparison, not while the older list is read.
    void setComparisonShown(bool shown);

signals:
    void onlyChangesToggled(bool on);
    void nextChangeRequested();
    void previousChangeRequested();
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::ComparisonBar> ui;
};
