#include "export/ExportController.h"

#include "app/ErrorDisplay.h"
#include "export/ExportFileDialog.h"
#include "grid/PriceGridModel.h"
#include "app/PlainText.h"
#include "grid/PriceGridView.h"

#include "pricelist/copy/BackgroundCopy.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QProgressDialog>

#include <cerrno>
#include <numeric>

namespace {

// A short export is done before a window showing its progress would be seen: the window waits
// for it this long, no longer than a person notices, and shows no progress at all.
constexpr auto ShortExport = std::chrono::milliseconds(15);
constexpr int WatchIntervalMs = 50;

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Why a file could not be written, in the user's words.
QString writeFailure(int error, const QString &path)
{
    const QFileInfo file(path);
    const QString folder = nativePath(file.absolutePath());
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Auf dem Datenträger ist nicht genug Platz für %1.").arg(nativePath(file.absoluteFilePath()));
    case EFBIG:
        return QStringLiteral("Die Datei %1 wird zu groß.").arg(nativePath(file.absoluteFilePath()));
    case EACCES:
    case EPERM:
        return QStringLiteral("Keine Berechtigung, in den Ordner %1 zu schreiben.").arg(folder);
    case EROFS:
        return QStringLiteral("Der Ordner %1 ist schreibgeschützt.").arg(folder);
    case ENOENT:
        return QStringLiteral("Den Ordner %1 gibt es nicht.").arg(folder);
    case ENOTDIR:
        return QStringLiteral("%1 ist kein Ordner.").arg(folder);
    case EISDIR:
        return QStringLiteral("%1 ist ein Ordner.").arg(nativePath(file.absoluteFilePath()));
    case ENAMETOOLONG:
        return QStringLiteral("Der Name %1 ist zu lang.").arg(file.fileName());
    case EIO:
        return QStringLiteral("Beim Schreiben der Datei %1 ist ein Ein-/Ausgabefehler aufgetreten.")
            .arg(nativePath(file.absoluteFilePath()));
    default:
        return QStringLiteral("Die Datei %1 kann nicht geschrieben werden (Fehler %2).")
            .arg(nativePath(file.absoluteFilePath()))
            .arg(error);
    }
}

} // namespace

ExportController::ExportController(PriceGridView *grid, QWidget *window)
    : QObject(window), m_grid(grid), m_model(grid->priceModel()), m_window(window)
{
    m_watch.setInterval(WatchIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &ExportController::lookAtExport);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ExportController::updateAvailability);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ExportController::updateAvailability);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ExportController::updateAvailability);
    connect(m_model, &PriceGridModel::loadStarted, this, &ExportController::updateAvailability);
    connect(m_model, &PriceGridModel::loadFinished, this, &ExportController::updateAvailability);
    updateAvailability();
}

ExportController::~ExportController() = default;

void ExportController::setComparisonReading(bool reading)
{
    m_comparisonReading = reading;
    updateAvailability();
}

void ExportController::updateAvailability()
{
    const bool available = m_model->holdsArticles() && !m_model->loading() && !m_comparisonReading && !m_busy;
    if (available == m_available)
        return;
    m_available = available;
    emit availabilityChanged(available);
}

std::vector<int> ExportController::exportedGridRows(bool selectionOnly) const
{
    const std::vector<int> &order = m_model->rowOrder().rows();
    if (selectionOnly) {
        std::vector<std::pair<int, int>> ranges;
        for (const QItemSelectionRange &range : m_grid->selectionModel()->selection())
            ranges.emplace_back(range.top(), range.bottom());
        return pricelist::BackgroundCopy::gridRowsOf(std::move(ranges), order);
    }
    if (!order.empty())
        return order;
    std::vector<int> rows(std::size_t(m_model->rowCount()));
    std::iota(rows.begin(), rows.end(), 1);
    return rows;
}

void ExportController::exportShownRows()
{
    if (!m_available)
        return;
    m_busy = true;
    updateAvailability();

    const QItemSelectionModel *selection = m_grid->selectionModel();
    const bool offerSelection = selection && selection->selectedRows().size() > 1;
    ExportFileDialog dialog(m_window, m_listPath, offerSelection);
    if (dialog.exec() != QDialog::Accepted) {
        m_busy = false;
        updateAvailability();
        return;
    }

    exportShownRowsTo(dialog.chosenPath(), dialog.chosenFormat(), dialog.selectionOnly());
}

void ExportController::exportShownRowsTo(const QString &path, pricelist::ExportFormat format, bool selectionOnly)
{
    if (m_export)
        return;
    m_busy = true;
    updateAvailability();
    m_lastMessage.clear();
    m_chosenPath = path;
    std::vector<int> rows = exportedGridRows(selectionOnly);
    pricelist::ExportTarget target;
    target.format = format;
    target.path = QFile::encodeName(path).toStdString();
    target.sheetName = pricelist::workbookSheetName(QFileInfo(m_listPath).completeBaseName().toStdString());
    target.workbookRowLimit = m_workbookRowLimit;
    if (target.format == pricelist::ExportFormat::Workbook && rows.size() + 1 > m_workbookRowLimit) {
        m_lastMessage = QStringLiteral("Es werden %1 Zeilen gezeigt, eine Excel-Arbeitsmappe fasst aber höchstens %2. "
                                       "Die Liste kann als CSV-Datei exportiert werden, oder ein Filter zeigt "
                                       "weniger Zeilen.")
                            .arg(rows.size())
                            .arg(m_workbookRowLimit - 1);
        showPlainMessage(m_window, QMessageBox::Warning, m_lastMessage);
        m_busy = false;
        updateAvailability();
        emit exportFinished();
        return;
    }
    start(std::move(rows), std::move(target));
}

void ExportController::start(std::vector<int> gridRows, pricelist::ExportTarget target)
{
    // The export holds the comparison it reads, as it holds the table.
    const std::shared_ptr<const pricelist::ComparedLists> &lists = m_model->comparedLists();
    std::shared_ptr<const pricelist::PriceComparison> comparison;
    if (lists)
        comparison = std::shared_ptr<const pricelist::PriceComparison>(lists, &lists->comparison);
    m_export = std::make_unique<pricelist::BackgroundExport>(m_model->sharedTable(), std::move(comparison),
                                                             std::move(gridRows), std::move(target));
    if (m_export->waitFor(ShortExport)) {
        finish();
        return;
    }

    // The progress window keeps the grid as it is until the file is written: the export reads
    // its cells meanwhile.
    m_busyPointer.show(true);
    m_progress = new QProgressDialog(m_window);
    m_progress->setWindowTitle(QStringLiteral("Exportieren"));
    m_progress->setCancelButtonText(QStringLiteral("Abbrechen"));
    m_progress->setWindowModality(Qt::ApplicationModal);
    m_progress->setAutoReset(false);
    m_progress->setAutoClose(false);
    m_progress->setMinimumDuration(0);
    m_progress->setRange(0, int(std::min<std::size_t>(m_export->rowCount(), std::size_t(INT_MAX))));
    connect(m_progress, &QProgressDialog::canceled, this, &ExportController::cancel);
    m_watch.start();
    lookAtExport(); // which finishes an export that has ended meanwhile
    if (m_progress)
        m_progress->show();
}

void ExportController::lookAtExport()
{
    std::erase_if(m_cancelled, [](const auto &cancelled) { return cancelled->done(); });
    if (!m_export) {
        if (m_cancelled.empty())
            m_watch.stop();
        return;
    }
    if (m_export->done()) {
        finish();
        return;
    }
    if (!m_progress)
        return;
    if (m_export->finishing()) {
        m_progress->setLabelText(QStringLiteral("Die Datei wird fertiggestellt …"));
        m_progress->setValue(m_progress->maximum());
    } else {
        const std::size_t written = m_export->rowsWritten();
        m_progress->setLabelText(
            QStringLiteral("Zeile %1 von %2 wird exportiert …").arg(written + 1).arg(m_export->rowCount()));
        m_progress->setValue(int(std::min<std::size_t>(written, std::size_t(m_progress->maximum()))));
    }
}

void ExportController::cancel()
{
    if (!m_export)
        return;
    // Rows stop within a few milliseconds, and are waited for: once the window answers again
    // the grid's table may change. A workbook being compressed reads no more of the table; it
    // is let finish on its own and then thrown away, so that the window need not wait for it.
    m_export->stop();
    while (!m_export->finishing() && !m_export->waitFor(std::chrono::milliseconds(1))) {
    }
    if (!m_export->done())
        m_cancelled.push_back(std::move(m_export));
    m_export.reset();
    if (!m_cancelled.empty())
        m_watch.start();
    if (m_progress)
        m_progress->deleteLater();
    m_progress = nullptr;
    m_busyPointer.show(false);
    m_busy = false;
    updateAvailability();
    emit exportFinished();
}

void ExportController::finish()
{
    const pricelist::ExportOutcome outcome = m_export->outcome();
    m_export.reset();
    if (m_cancelled.empty())
        m_watch.stop();
    if (m_progress) {
        m_progress->disconnect(this);
        m_progress->deleteLater();
    }
    m_progress = nullptr;
    m_busyPointer.show(false);
    m_busy = false;
    updateAvailability();
    if (outcome.result == pricelist::ExportResult::Failed) {
        m_lastMessage = QStringLiteral("Der Export ist fehlgeschlagen: ") + writeFailure(outcome.error, m_chosenPath);
        showErrorDisplay(m_window, m_lastMessage);
    }
    emit exportFinished();
}
