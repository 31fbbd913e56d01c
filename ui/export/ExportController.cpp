#include "export/ExportController.h"

#include "common/ErrorDisplay.h"
#include "common/FileWriteFailure.h"
#include "export/ExportFileDialog.h"
#include "grid/PriceGridModel.h"
#include "common/PlainText.h"
#include "grid/PriceGridView.h"

#include "pricelist/sort/RowOrder.h"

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

} // namespace

ExportController::ExportController(PriceGridView *grid, QWidget *window)
    : QObject(window), m_grid(grid), m_model(grid->priceModel()), m_window(window)
{
    connect(m_model, &PriceGridModel::commandsChanged, this, &ExportController::updateAvailability);
    updateAvailability();
}

ExportController::~ExportController() = default;

void ExportController::updateAvailability()
{
    const bool available = m_model->mayExport() && !m_busy;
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
        return pricelist::gridRowsOf(std::move(ranges), order);
    }
    if (!order.empty())
        return order;
    std::vector<int> rows(std::size_t(m_model->rowCount()));
    std::iota(rows.begin(), rows.end(), 1);
    return rows;
}

void ExportController::exportShownRows(const QString &comparedListPath)
{
    if (!m_available)
        return;
    m_busy = true;
    updateAvailability();

    const QItemSelectionModel *selection = m_grid->selectionModel();
    const bool offerSelection = selection && selection->selectedRows().size() > 1;
    const QString &listPath = m_model->listPath();
    ExportFileDialog dialog(m_window, listPath, offerSelection, {listPath, comparedListPath});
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
    target.sheetName = pricelist::workbookSheetName(QFileInfo(m_model->listPath()).completeBaseName().toStdString());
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
    // The export holds the comparison or history it reads, as it holds the table.
    const std::shared_ptr<const pricelist::ComparedLists> &lists = m_model->comparedLists();
    std::shared_ptr<const pricelist::PriceComparison> comparison;
    if (lists)
        comparison = std::shared_ptr<const pricelist::PriceComparison>(lists, &lists->comparison);
    m_reports.startJob();
    // Its progress and its end, reported by its thread; once cancelled, only that it has ended.
    pricelist::JobReport looked = m_reports.report([this] { lookAtExport(); });
    pricelist::JobReport ended = m_reports.reportOfAnyJob([this] { forgetEndedCancelled(); });
    m_export = std::make_unique<pricelist::BackgroundExport>(
        m_model->sharedTable(), std::move(comparison), std::move(gridRows), std::move(target),
        [looked, ended] {
            ended();
            looked();
        },
        looked, m_model->historyColumns());
    if (m_export->waitFor(ShortExport)) {
        finish();
        return;
    }

    // The grid stays as it is until the file is written, for the export reads its cells
    // meanwhile: the window takes no input while the progress shows. The progress is not modal,
    // so that a request to close the window still reaches it (see mayClose).
    m_busyPointer.show(true);
    m_progress = new QProgressDialog(m_window);
    m_progress->setWindowTitle(QStringLiteral("Exportieren"));
    m_progress->setCancelButtonText(QStringLiteral("Abbrechen"));
    m_progress->setWindowModality(Qt::NonModal);
    holdWindow(true);
    m_progress->setAutoReset(false);
    m_progress->setAutoClose(false);
    m_progress->setMinimumDuration(0);
    m_progress->setRange(0, int(std::min<std::size_t>(m_export->rowCount(), std::size_t(INT_MAX))));
    connect(m_progress, &QProgressDialog::canceled, this, &ExportController::cancel);
    lookAtExport(); // which finishes an export that has ended meanwhile
    if (m_progress)
        m_progress->show();
}

void ExportController::forgetEndedCancelled()
{
    std::erase_if(m_cancelled, [](const auto &cancelled) { return cancelled->done(); });
}

void ExportController::lookAtExport()
{
    if (!m_export)
        return;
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
        m_cancelled.push_back(std::move(m_export)); // let go of once it reports its end
    m_export.reset();
    m_reports.dropJob();
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
    }
    m_progress = nullptr;
    holdWindow(false);
    m_busyPointer.show(false);
    m_busy = false;
    updateAvailability();
    emit exportFinished();
}

void ExportController::holdWindow(bool held)
{
    if (held == m_holdingWindow)
        return;
    m_holdingWindow = held;
    if (held)
        m_focusBeforeHold = m_window->focusWidget();
    m_window->setEnabled(!held);
    if (held && m_progress)
        m_progress->setEnabled(true); // a window of its own, taken along by its parent otherwise
    if (!held && m_focusBeforeHold)
        m_focusBeforeHold->setFocus();
}

bool ExportController::mayClose()
{
    if (!m_export)
        return true;
    // Over the window, not the progress, which goes when the export ends meanwhile. The window
    // is held, and the question, a window of its own, is not.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Exportieren"),
                         QStringLiteral("Der Export ist noch nicht fertig.\nSoll er abgebrochen werden?"),
                         QMessageBox::Yes | QMessageBox::No, m_window);
    question.setEnabled(true);
    question.setTextFormat(Qt::PlainText);
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes || !m_export)
        return !m_export; // an export that ended meanwhile does not hold the window
    cancel();
    return true;
}

void ExportController::finish()
{
    const pricelist::ExportOutcome outcome = m_export->outcome();
    m_export.reset();
    m_reports.dropJob();
    if (m_progress) {
        m_progress->disconnect(this);
        // Gone before a message about the outcome shows, not behind it.
        m_progress->hide();
        m_progress->deleteLater();
    }
    m_progress = nullptr;
    holdWindow(false);
    m_busyPointer.show(false);
    m_busy = false;
    updateAvailability();
    if (outcome.result == pricelist::ExportResult::Failed) {
        m_lastMessage = QStringLiteral("Der Export ist fehlgeschlagen: ") + fileWriteFailure(outcome.error, m_chosenPath);
        showErrorDisplay(m_window, m_lastMessage);
    }
    emit exportFinished();
}
