#pragma once

// What the print window tests share: the main window with A4 paper in a PDF printer, lists
// loaded through it, prints through its dialog, and poppler's tools to read the PDF files back.

#include "app/Application.h"
#include "compare/ComparisonController.h"
#include "find/FindBar.h"
#include "find/FindController.h"
#include "FreezeWatchdog.h"
#include "common/NameOnlyFileIcons.h"
#include "sort/RowOrderController.h"
#include "ModalAnswerer.h"
#include "grid/PriceGridModel.h"
#include "print/PricePagePainter.h"
#include "print/PrintController.h"
#include "print/PrintPreview.h"
#include "app/Unit1.h"

#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>
#include <optional>

#include <memory>

inline const QByteArray Captions = "Bezeichnung,Artikelnummer,Beschreibung,Hinweis,,,,,Preis,Preis brutto,\n";

// Rows "Artikel 00000" on, each with a price, so that every page has red text.
inline QByteArray numberedArticles(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "Artikel " + QByteArray::number(i).rightJustified(5, '0') + ",Nummer-" + QByteArray::number(i) +
                 ",Text,,,,,,1\\,00,2\\,00,\n";
    return bytes;
}

// What a tool printed on its standard output; empty if it failed.
inline QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

inline int pdfPageCount(const QString &pdf)
{
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("(?m)^Pages:\\s+(\\d+)$")).match(QString::fromUtf8(run("pdfinfo", {pdf})));
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

// The text of each page, in reading order.
inline QStringList pdfPages(const QString &pdf)
{
    QStringList pages = QString::fromUtf8(run("pdftotext", {"-layout", pdf, "-"})).split(QChar('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The article names in the order the pages show them.
inline QStringList printedArticles(const QStringList &pages)
{
    QStringList names;
    const QRegularExpression name(QStringLiteral("Artikel \\d{5}"));
    for (const QString &page : pages)
        for (auto match = name.globalMatch(page); match.hasNext();)
            names << match.next().captured();
    return names;
}

// Rows the test expects: "Artikel NNNNN" for each number.
inline QStringList articles(std::initializer_list<int> numbers)
{
    QStringList names;
    for (const int n : numbers)
        names << QStringLiteral("Artikel %1").arg(n, 5, 10, QChar('0'));
    return names;
}

// Runs `open` (which opens a modal dialog over `below` and waits for it) and answers that
// dialog with `answer`. A ModalAnswerer cannot: its timer does not fire again while it is
// answering the dialog below.
inline void answerNested(QWidget *below, const std::function<void()> &open, const std::function<void(QWidget *)> &answer)
{
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == below)
            return;
        poll.stop();
        answer(modal);
    });
    poll.start();
    open();
}

// Lets this process write no more than `bytes` into a file, as a full disk would refuse the
// rest: writes beyond fail with EFBIG. Works for any user and on any file system.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
};

class PrintWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
    bool load(int articles, const QString &name = QStringLiteral("preisliste.txt"));
    // Loads `bytes` as a list, and compares it with `older` unless that is empty.
    bool loadList(const QByteArray &bytes, const QByteArray &older = {});
    // Prints through Ctrl+P's dialog into `pdf`; `inDialog` may change the dialog's choices.
    bool printThroughDialog(const QString &pdf, const std::function<void(QPrintDialog *)> &inDialog = {});
    QString pdfPath(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TForm1> m_form;
};
