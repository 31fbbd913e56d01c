#pragma once

// What the window tests of find, sort, copy and the races of a load share: the main window
// with a list loaded through it, the keys and clicks a user gives it, and the lists they load.

#include "app/Application.h"
#include "find/FindBar.h"
#include "find/FindController.h"
#include "sort/RowOrderController.h"
#include "ModalAnswerer.h"
#include "grid/PriceGridModel.h"
#include "app/Unit1.h"

#include "ListBytes.h"

#include "pricelist/BackgroundJob.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// Every list here has the same captions; `articles` is the rest of the file.
inline const QByteArray Captions = "Bezeichnung,Nummer,Beschreibung,Hinweis,,,,,Preis,Brutto,\n";
inline const QString CopiedCaptions = QStringLiteral("Bezeichnung\tNummer\tBeschreibung\tHinweis\tPreis\tBrutto\n");

inline QString writeList(const QTemporaryDir &dir, const QByteArray &articles, const QString &name = "liste.txt")
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(Captions + articles);
    return file.fileName();
}

// A list long enough that a load is still running when a test steps in.
inline QByteArray numberedArticles(int count, const QByteArray &name = "Artikel ")
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += name + QByteArray::number(i) + ",N-" + QByteArray::number(i) + ",Text,,,,,,1\\,00,2\\,00,\n";
    return bytes;
}

// A list too long to be sorted at the click, whose names are in no order: "Teil k" for a
// shuffled k in 0 ... count - 1, the article number in file order.
inline QByteArray shuffledArticles(int count)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 40);
    for (int i = 0; i < count; ++i) {
        const long long k = (static_cast<long long>(i) * 7919) % count;
        bytes += "Teil " + QByteArray::number(k) + ",N-" + QByteArray::number(i) + ",,,,,,,,,\n";
    }
    return bytes;
}
inline constexpr int LongListRows = 100000; // 7919 is prime and no factor of it

// Records that an event of one type reached an object while `condition` held.
class EventWitness : public QObject
{
public:
    EventWitness(QEvent::Type type, std::function<bool()> condition) : m_type(type), m_condition(std::move(condition)) { }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type) {
            ++seen;
            if (m_condition())
                ++seenWhile;
        }
        return false;
    }
    int seen = 0;
    int seenWhile = 0;

private:
    QEvent::Type m_type;
    std::function<bool()> m_condition;
};

// While it lives, or until released, the results of work on other threads are held back once
// made: the window is seen answering while the work is under way, on any machine.
class HeldResults
{
public:
    HeldResults() { pricelist::ResultHold::hold(); }
    ~HeldResults() { release(); }
    HeldResults(const HeldResults &) = delete;
    HeldResults &operator=(const HeldResults &) = delete;
    void release() { pricelist::ResultHold::release(); }
};

// A few articles whose texts show the matching rules.
inline const char *const MatchingList = "Schraube M4,A-100,Edelstahl,Packung 100,,,,,4\\,95,5\\,89,\n"
                                        "Dübel 6mm,A-102,Nylon,,,,,,,1\\,99,\n"
                                        "Café-Tisch,B-7,Holz,,,,,,120\\,00,142\\,80,\n"
                                        "Straße,C-1,Weiß,,,,,,auf Anfrage,,\n";

// Types text the way a keyboard does, a key event a character, whatever the character.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class GridWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
    bool load(const QByteArray &articles);
    void openFind(const QString &text);
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void clickCaption(int column);
    QString currentArticle() const;
    QStringList shownColumn(int column) const;
    void selectShownRows(int first, int last);

    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
    QLineEdit *findEdit() const { return m_bar->findChild<QLineEdit *>(QStringLiteral("FindEdit")); }
    QCheckBox *onlyMatchesBox() const { return m_bar->findChild<QCheckBox *>(QStringLiteral("OnlyMatchesBox")); }
    QLabel *resultLabel() const { return m_bar->findChild<QLabel *>(QStringLiteral("ResultLabel")); }

    FindBar *m_bar = nullptr;
    PriceGridView *m_grid = nullptr;
};
