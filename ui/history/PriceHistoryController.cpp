#include "history/PriceHistoryController.h"

#include "common/PriceListFileDialog.h"
#include "grid/PriceGridModel.h"
#include "grid/PriceGridView.h"
#include "grid/TextWidths.h"
#include "history/HistoryBar.h"
#include "history/PriceHistoryChart.h"

#include "pricelist/Windows1252.h"
#include "pricelist/table/GridColumns.h"
#include "pricelist/table/GridGeometry.h"

#include <QDate>
#include <QDockWidget>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

namespace {

// The lists are read two at a time: each keeps a core busy, and the lead's machine has two.
constexpr unsigned ReadingThreads = 2;

QString utf8Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString screenText(std::string_view bytes)
{
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    pricelist::decodeForScreen(bytes, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

// An empty cell holds no price, as a list without the article does: an article that never had
// a Verkaufspreis gets no VK line, nor a VK part in its description.
std::optional<HistoryPrice> chartPrice(const pricelist::HistoryPrice &price)
{
    if (!price.held || price.text.empty())
        return std::nullopt;
    return HistoryPrice{screenText(price.text), price.amount};
}

// Why a chosen list is not in the history; empty for one left out only because it is the
// shown list, or one chosen before it: nothing the user would have to look into.
QString whyLeftOut(pricelist::HistoryListState state)
{
    using State = pricelist::HistoryListState;
    switch (state) {
    case State::CannotOpen:
        return QStringLiteral("kann nicht geöffnet werden");
    case State::ReadError:
        return QStringLiteral("konnte nicht bis zum Ende gelesen werden");
    case State::LineTooLong:
        return QStringLiteral("eine Zeile ist zu lang");
    case State::NoMemory:
        return QStringLiteral("zu wenig Arbeitsspeicher");
    case State::NoArticles:
        return QStringLiteral("enthält keinen Artikel");
    case State::Read:
    case State::Shown:
    case State::SameAsShown:
    case State::ChosenTwice:
        break;
    }
    return {};
}

struct LeftOut
{
    QString text; // "2 Listen konnten nicht gelesen werden: a.txt, b.txt"; empty for none
    QString tip;  // a line a list, with why
};

LeftOut leftOut(const pricelist::PriceHistory &history)
{
    QStringList names;
    QStringList reasons;
    for (const pricelist::PriceHistory::Refused &refused : history.refused()) {
        const QString why = whyLeftOut(refused.state);
        if (why.isEmpty())
            continue;
        names << utf8Text(refused.name);
        reasons << names.constLast() + QStringLiteral(": ") + why;
    }
    if (names.isEmpty())
        return {};
    const QString counted = names.size() == 1
                                ? QStringLiteral("1 Liste konnte nicht gelesen werden: ")
                                : QStringLiteral("%1 Listen konnten nicht gelesen werden: ").arg(names.size());
    return {counted + names.join(QStringLiteral(", ")), reasons.join(QLatin1Char('\n'))};
}

} // namespace

PriceHistoryController::PriceHistoryController(PriceGridView *grid, HistoryBar *bar, QDockWidget *dock,
                                               PriceHistoryChart *chart, QWidget *window)
    : QObject(window), m_grid(grid), m_model(grid->priceModel()), m_bar(bar), m_dock(dock), m_chart(chart),
      m_window(window)
{
    m_bar->hide();
    m_dock->hide();
    m_dock->installEventFilter(this);
    connect(m_bar, &HistoryBar::closeRequested, this, &PriceHistoryController::close);

    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PriceHistoryController::followCurrentRow);
    // The rows move under a still current index without a word about the current row.
    connect(m_model, &PriceGridModel::rowsReordered, this, &PriceHistoryController::followCurrentRow);
    connect(m_model, &PriceGridModel::rowsChanged, this, &PriceHistoryController::followCurrentRow);
    connect(m_model, &PriceGridModel::loadStarted, this, [this] {
        // The load clears the table the reading reads: one still at it keeps that table, and
        // the load takes a new one.
        retireReading();
        end();
    });
    connect(m_model, &PriceGridModel::rowsAboutToChange, this, &PriceHistoryController::rowsAboutToChange);
    connect(m_model, &PriceGridModel::historyStarted, this, &PriceHistoryController::historyStarted);
    connect(m_model, &PriceGridModel::historyEnded, this, &PriceHistoryController::historyEnded);
}

bool PriceHistoryController::showing() const
{
    return m_model->historyColumns() != nullptr;
}

const pricelist::PriceHistory *PriceHistoryController::history() const
{
    const std::shared_ptr<const pricelist::HistoryColumns> &columns = m_model->historyColumns();
    return columns ? columns->history.get() : nullptr;
}

PriceHistoryController::~PriceHistoryController()
{
    stopWork();
}

void PriceHistoryController::chooseOlderLists()
{
    if (!m_model->mayCompare())
        return;
    // Made when first asked for: a file dialog starts watching a folder on a thread of its own
    // as soon as it is made, and most sessions never look at a history.
    if (!m_dialog) {
        m_dialog = new PriceListFileDialog(m_window);
        m_dialog->setWindowTitle(QStringLiteral("Ältere Preislisten für den Verlauf wählen"));
        m_dialog->setFileMode(QFileDialog::ExistingFiles);
    }
    m_dialog->setDirectory(QFileInfo(m_model->listPath()).absolutePath());
    if (m_dialog->exec() != QDialog::Accepted)
        return;
    // Events ran while the dialog was open: a new list may be loading by now.
    readOlderLists(m_dialog->selectedFiles());
}

void PriceHistoryController::readOlderLists(const QStringList &paths)
{
    if (paths.isEmpty() || !m_model->mayCompare())
        return;
    retireReading();
    end();

    const pricelist::PriceComparison *comparison = m_model->comparison();
    m_readRows = comparison ? comparison->newerRowCount() : m_model->table().rowCount();
    const QString &shownPath = m_model->listPath();
    pricelist::BackgroundHistory::Chosen shown{QFile::encodeName(shownPath).toStdString(),
                                               QFileInfo(shownPath).fileName().toStdString()};
    std::vector<pricelist::BackgroundHistory::Chosen> older;
    for (const QString &path : paths) {
        const QFileInfo file(path);
        older.push_back({QFile::encodeName(file.absoluteFilePath()).toStdString(), file.fileName().toStdString()});
    }
    m_chosenLists = int(paths.size());

    m_readingReports.startJob();
    pricelist::JobReport done = m_readingReports.report([this] { readingDone(); });
    pricelist::JobReport ended = m_readingReports.reportOfAnyJob([this] { letGoOfEndedReadings(); });
    m_reading = std::make_unique<pricelist::BackgroundHistory>(
        m_model->sharedTable(), std::move(shown), std::move(older),
        [done, ended] {
            ended();
            done();
        },
        m_readingReports.report([this] { showReadingProgress(); }), ReadingThreads,
        TextWidths(m_grid->font()).scaledAdvances());
    showReadingProgress();
    m_bar->show();
}

void PriceHistoryController::showReadingProgress()
{
    if (!m_reading)
        return;
    const int list = std::min(m_reading->listsDone() + 1, m_chosenLists);
    m_bar->showText(QStringLiteral("Verlauf: Liste %1 von %2 wird gelesen …").arg(list).arg(m_chosenLists));
}

void PriceHistoryController::readingDone()
{
    if (!m_reading || !m_reading->done())
        return;
    std::shared_ptr<const pricelist::HistoryColumns> columns = m_reading->take();
    retireReading(); // its threads are ending
    if (!columns) {
        m_bar->hide();
        return;
    }
    const pricelist::PriceHistory &history = *columns->history;
    const LeftOut failed = leftOut(history);
    const auto withFailures = [&failed](const QString &text) {
        return failed.text.isEmpty() ? text : text + QLatin1Char(' ') + failed.text;
    };
    const auto tipWithFailures = [&failed](const QString &text) {
        return failed.tip.isEmpty() ? text : text + QLatin1Char('\n') + failed.tip;
    };
    if (history.lists().size() < 2) {
        const QString text = QStringLiteral("Keine ältere Liste konnte gelesen werden.");
        m_bar->showText(withFailures(text), tipWithFailures(text));
        m_release.release(std::move(columns));
        return;
    }
    const QString text = QStringLiteral("Verlauf über %1 Listen.").arg(history.lists().size());
    show(std::move(columns));
    m_bar->showText(withFailures(text), tipWithFailures(text));
    m_bar->show();
}

void PriceHistoryController::show(std::shared_ptr<const pricelist::HistoryColumns> columns)
{
    m_historyRows = m_readRows;
    m_model->showHistory(std::move(columns));
    followCurrentRow();
    m_dock->show();
}

void PriceHistoryController::historyStarted(std::shared_ptr<const pricelist::HistoryColumns> replaced)
{
    fitColumns();
    m_release.release(std::move(replaced));
}

void PriceHistoryController::historyEnded(std::shared_ptr<const pricelist::HistoryColumns> ended)
{
    // A comparison or a new list may have taken the columns' places: the dock and the bar go
    // with them, unless a newer history is being read.
    if (!m_reading)
        m_bar->hide();
    m_dock->hide();
    m_chart->clear();
    m_historyRows = 0;
    // A dozen lists of a million articles are about 200 MB to give back.
    m_release.release(std::move(ended));
}

void PriceHistoryController::fitColumns()
{
    const QFontMetrics metrics(m_grid->font());
    const int margins = 2 * grid::CellTextInset + 2;
    QHeaderView *captions = m_grid->horizontalHeader();
    const pricelist::HistoryColumns &columns = *m_model->historyColumns();
    // Room for a line over a dozen lists, or for the caption where that is wider.
    const QString trendCaption = m_model->headerData(pricelist::TrendColumn, Qt::Horizontal).toString();
    captions->resizeSection(pricelist::TrendColumn,
                            std::max(metrics.horizontalAdvance(trendCaption), metrics.horizontalAdvance(QLatin1Char('0')) * 10)
                                + margins);
    const QString sinceCaption = m_model->headerData(pricelist::SinceChangeColumn, Qt::Horizontal).toString();
    const long long widest = grid::widthShowing((columns.widestSince + TextWidths::Scale - 1) / TextWidths::Scale);
    const long long width = std::max<long long>(
        std::max(metrics.horizontalAdvance(sinceCaption), metrics.horizontalAdvance(QStringLiteral("-100,0 %"))) + margins,
        widest);
    captions->resizeSection(pricelist::SinceChangeColumn, int(std::min<long long>(width, grid::MaxColumnWidth)));
}

void PriceHistoryController::close()
{
    if (m_reading) {
        retireReading();
        m_bar->hide();
        return;
    }
    end();
    m_grid->setFocus(Qt::OtherFocusReason);
}

void PriceHistoryController::end()
{
    m_bar->hide();
    m_dock->hide();
    m_chart->clear();
    m_historyRows = 0;
    m_model->endHistory();
}

void PriceHistoryController::followCurrentRow()
{
    if (!showing())
        return;
    const int row = m_grid->currentGridRow();
    // Beyond the list's own rows are a comparison's gone articles, which the shown list lacks.
    if (row <= 0 || row >= m_historyRows) {
        m_chart->clear();
        return;
    }
    m_chart->setSeries(seriesOf(row));
}

PriceHistorySeries PriceHistoryController::seriesOf(int gridRow) const
{
    PriceHistorySeries series;
    const pricelist::PriceHistory &history = *this->history();
    const std::vector<pricelist::HistoryPoint> points = history.points(m_model->table(), gridRow);
    if (points.empty())
        return series;
    series.articleName = m_model->cellText(pricelist::NameColumn, gridRow);
    series.articleNumber = m_model->cellText(pricelist::ArticleNumberColumn, gridRow);
    for (const pricelist::HistoryPoint &point : points) {
        const pricelist::ListDate &date = history.lists()[static_cast<std::size_t>(point.list)].date;
        series.points.append(PriceHistoryPoint{screenText(point.label), QDate(date.year, date.month, date.day),
                                               utf8Text(point.name), chartPrice(point.purchase),
                                               chartPrice(point.sales)});
    }
    return series;
}

bool PriceHistoryController::eventFilter(QObject *watched, QEvent *event)
{
    // The dock's close button ends the history, as the bar's does.
    if (watched == m_dock && event->type() == QEvent::Close && showing())
        end();
    return QObject::eventFilter(watched, event);
}

void PriceHistoryController::rowsAboutToChange()
{
    if (m_reading) {
        retireReading();
        m_bar->hide();
    }
    waitForRetiredReadings();
}

void PriceHistoryController::retireReading()
{
    if (!m_reading)
        return;
    m_readingReports.dropJob();
    m_stoppingReadings.retire(std::move(m_reading));
}

void PriceHistoryController::letGoOfEndedReadings()
{
    m_stoppingReadings.letGoOfEnded();
}

void PriceHistoryController::waitForRetiredReadings()
{
    m_stoppingReadings.waitForAll();
}

void PriceHistoryController::stopWork()
{
    retireReading();
}
