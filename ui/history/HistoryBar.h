#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class HistoryBar;
}

// The bar below the price grid while a price history is read or shown: how far the older lists
// have been read, then over how many lists the history goes and which lists were left out (the
// tip says why), and a close button. It only reports what the user asks for.
class HistoryBar : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryBar(QWidget *parent = nullptr);
    ~HistoryBar() override;

    // Plain text both; the tip, where given, in place of the text itself.
    void showText(const QString &text, const QString &tip = {});
    QString text() const;

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::HistoryBar> ui;
};
