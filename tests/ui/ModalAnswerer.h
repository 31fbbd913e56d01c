#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/Unit1.h"
#include "grid/PriceGridModel.h"

#include <QDeadlineTimer>
#include <QEventLoop>

#include <chrono>
#include <deque>
#include <functional>

// Answers the modal windows a test opens, one after the other, from a timer that looks for
// the active modal widget, as a user would. Whatever the answers see is recorded in the test's
// own variables and asserted after the modal call has returned.
class ModalAnswerer
{
public:
    using Answer = std::function<void(QWidget *modal)>;

    ModalAnswerer()
    {
        m_poll.setInterval(2);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answerNext(); });
        m_poll.start();
    }

    void then(Answer answer) { m_answers.push_back(std::move(answer)); }

    // Closes a message box with OK and keeps its text.
    void thenMessage(QString *text, QString *title = nullptr, Qt::TextFormat *format = nullptr)
    {
        then([=](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            *text = box->text();
            if (title)
                *title = box->windowTitle();
            if (format)
                *format = box->textFormat();
            box->button(QMessageBox::Ok)->click();
        });
    }

    bool allAnswered() const { return m_answers.empty(); }

private:
    void answerNext()
    {
        if (m_lastAnswered && !m_lastAnswered->isVisible())
            m_lastAnswered = nullptr;
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || m_answers.empty() || modal == m_lastAnswered)
            return;
        m_lastAnswered = modal;
        Answer answer = std::move(m_answers.front());
        m_answers.pop_front();
        answer(modal);
        // The same dialog may come back later (the file dialog does); once it is gone,
        // it may be answered again.
        if (!modal->isVisible())
            m_lastAnswered = nullptr;
    }

    QTimer m_poll;
    std::deque<Answer> m_answers;
    QPointer<QWidget> m_lastAnswered;
};

// Types a name into the dialog's file name field and confirms it, as a user would. Typing
// takes back the file the dialog offered; without a window manager the field may lack the
// focus that makes the dialog do that itself.
inline void typeIntoFileDialog(QFileDialog *dialog, const QString &name)
{
    for (auto *view : dialog->findChildren<QAbstractItemView *>())
        view->clearSelection();
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
    static_cast<QDialog *>(dialog)->accept();
}

// Lets the window's events run until no list is being read any more: a load begun has ended,
// its closing message closed. False if that took longer than `timeout`.
inline bool waitUntilLoaded(TForm1 &form, std::chrono::milliseconds timeout = std::chrono::minutes(2))
{
    // Events are handled as the load's own turns are, each round all that is there: timers
    // keep their turn between a line a turn's lines, as they would not in a loop of its own.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeout);
    while (form.gridModel()->loading()) {
        if (!deadline.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The closing message goes once the events in hand have run; until then it may still
    // hold the focus that a key given next should find in the main window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return true;
}

struct LoadResult
{
    QString message; // the closing message
    QString title;
    Qt::TextFormat format = Qt::AutoText;
    bool answered = false; // the dialog and the message both came, and were answered
};

// Chooses `path` in the file dialog, runs `duringLoad` as the load's first event, and returns
// the closing message once the load has ended.
inline LoadResult loadThroughWindow(TForm1 &form, const QString &path, std::function<void()> duringLoad = {})
{
    ModalAnswerer answerer;
    LoadResult result;
    answerer.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        typeIntoFileDialog(dialog, path);
        if (dialog->isVisible()) { // the name was not taken: give up rather than wait
            dialog->reject();
            return;
        }
        if (duringLoad)
            QTimer::singleShot(0, duringLoad);
    });
    answerer.thenMessage(&result.message, &result.title, &result.format);
    form.LoadPreisliste->trigger();
    result.answered = waitUntilLoaded(form) && answerer.allAnswered();
    return result;
}
