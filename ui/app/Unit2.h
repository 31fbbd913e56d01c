#pragma once

#include <QDialog>
#include <QPoint>

#include <memory>
#include <optional>

namespace Ui {
class TAboutBox;
}

// The "Info" box: the program's name and version, and how to reach the supplier.
// One instance lives as long as the program and is shown modally again and again.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ProgramIconClick();
    void Label2Click();
    void Label6Click();
    void Label18Click();

    std::unique_ptr<Ui::TAboutBox> ui;
    // Where the box was when it was last closed; it comes back there rather than being
    // centred over the main window again.
    std::optional<QPoint> closedAt;
};

// Created and owned by the program's entry routine; the main window is its parent, so that it
// first opens centred over it.
extern TAboutBox *AboutBox;
