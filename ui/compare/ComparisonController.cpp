/*
 * Runs one reading of an older list at a time and passes its result to the grid's model. start()
 * launches the job, whose reports lead to showReadingProgress() and readingDone(); take() then
 * shows the comparison or the refusal. The model answers with comparisonStarted() or
 * comparisonEnded(), where the columns are fitted and the lists no longer shown are released. A
 * set m_reading means that a reading is at work, and retireReading() is the one way it is given
 * up.
 */
#include "compare/ComparisonController.h"

#include "compare/ComparisonBar.h"
#include "pricelist/table/GridGeometry.h"
#include "grid/PriceGridModel.h"
#include "grid/PriceGridView.h"
#include "common/PlainText.h"
#include "common/PriceListFileDialog.h"
#include "grid/TextWidths.h"

#include "pricelist/read/Messages.h"
#include "pricelist/find/RowSearch.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QShortcut>

#include <algorithm>

namespace {

QString utf8Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

ComparisonController::ComparisonController(PriceGridView *grid, ComparisonBar *bar, QWidget *window)
    : QObject(window), m_grid(grid), m_model(grid->priceModel()), m_bar(bar), m_window(window),
      m_dialog(new PriceListFileDialog(window)),
      m_cancelKey(new QShortcut(QKeySequence(Qt::Key_Escape), window))
{
    m_dialog->setWindowTitle(QStringLiteral("Ältere Preisliste wählen"));
    m_bar->hide();
    connect(m_bar, &ComparisonBar::closeRequested, this, &ComparisonController::close);
    connect(m_bar, &ComparisonBar::onlyChangesToggled, this, &ComparisonController::onlyChangesToggled);
    connect(m_bar, &ComparisonBar::nextChangeRequested, this, [this] { stepToChange(true); });
    connect(m_bar, &ComparisonBar::previousChangeRequested, this, [this] { stepToChange(false); });

    // Escape stops reading the older list wherever the keyboard is; later it closes the bar
    // only from within it, as the find bar does.
    m_cancelKey->setContext(Qt::WindowShortcut);
    // Enabled by start() and disabled again when the reading ends, so that at other times Escape
    // gets through to the bar's own key handling.
    m_cancelKey->setEnabled(false);
    connect(m_cancelKey, &QShortcut::activated, this, &ComparisonController::cancelReading);

    connect(m_model, &PriceGridModel::loadStarted, this, &ComparisonController::loadStarted);
    // A reading stopped a moment ago may still read the rows that are about to change.
    connect(m_model, &PriceGridModel::rowsAboutToChange, this, &ComparisonController::waitForRetiredReadings);
    connect(m_model, &PriceGridModel::comparisonStarted, this, &ComparisonController::comparisonStarted);
    connect(m_model, &PriceGridModel::comparisonEnded, this, &ComparisonController::comparisonEnded);
}

ComparisonController::~ComparisonController()
{
    stopWork();
}

bool ComparisonController::comparing() const
{
    return m_model->comparison() != nullptr;
}

const pricelist::ComparedLists *ComparisonController::lists() const
{
    return m_model->comparedLists().get();
}

void ComparisonController::compareWithOlderList()
{
    if (reading())
        return;
    if (m_dialog->exec() != QDialog::Accepted || m_dialog->selectedFiles().isEmpty())
        return;
    start(m_dialog->selectedFiles().constFirst());
}

void ComparisonController::compareWith(const QString &path)
{
    if (reading() || path.isEmpty())
        return;
    // Made absolute here, since m_olderPath is kept and later named in the summary; the dialog's
    // choice is absolute already.
    start(QFileInfo(path).absoluteFilePath());
}

void ComparisonController::start(const QString &absolutePath)
{
    // The dialog is kept between uses, so it also follows a file that came through compareWith().
    m_dialog->selectFile(absolutePath);
    m_olderPath = absolutePath;
    const pricelist::PriceComparison *shown = m_model->comparison();
    // While a comparison is shown, the gone articles stand behind the list's own rows. The
    // comparison's count leaves them out, so that they are not compared again as if they belonged
    // to the newer list.
    const int newerRows = shown ? shown->newerRowCount() : m_model->table().rowCount();
    m_readingReports.startJob();
    // Its end reported, and once stopped only that.
    pricelist::JobReport done = m_readingReports.report([this] { readingDone(); });
    pricelist::JobReport ended = m_readingReports.reportOfAnyJob([this] { letGoOfEndedReadings(); });
    m_reading = std::make_unique<pricelist::BackgroundComparison>(
        m_model->sharedTable(), newerRows, chosenFile(absolutePath), TextWidths(m_grid->font()).scaledAdvances(),
        [done, ended] {
            ended();
            done();
        },
        m_readingReports.report([this] { showReadingProgress(); }));
    // An earlier comparison may still be in the grid, but its steps and switch rest until the
    // reading ends, and its summary makes way for the progress.
    m_bar->setComparisonShown(false);
    m_bar->showText(QString());
    m_bar->show();
    m_cancelKey->setEnabled(true);
    m_model->setOlderListReading(reading());
}

void ComparisonController::showReadingProgress()
{
    // One done has its outcome shown next.
    if (!m_reading || m_reading->done())
        return;
    const long long line = m_reading->lineIndex();
    // A negative index means there is no line to report, and the bar keeps its text.
    if (line >= 0) {
        std::string text;
        pricelist::messages::progressText(line, text);
        m_bar->showText(utf8Text(text));
    }
}

void ComparisonController::readingDone()
{
    // A report may find no reading, or one that is still at work; neither has an outcome to take.
    if (!m_reading || !m_reading->done())
        return;
    // The outcome has to be taken first, as retireReading() moves the job away. Whatever take()
    // calls then finds reading() false.
    pricelist::BackgroundComparison::Outcome outcome = m_reading->take();
    retireReading(); // its thread is ending
    m_cancelKey->setEnabled(false);
    take(std::move(outcome));
    m_model->setOlderListReading(reading());
}

void ComparisonController::take(pricelist::BackgroundComparison::Outcome outcome)
{
    if (outcome.lists) {
        // Set only on success, so the two paths can differ: with the grid compared with a.csv and
        // b.csv refused, m_olderPath names b.csv while m_shownPath and the summary stay with
        // a.csv.
        m_shownPath = m_olderPath;
        showInGrid(std::move(outcome.lists), std::move(outcome.removedRows));
        showSummary();
        m_bar->setComparisonShown(true);
        m_bar->show();
        return;
    }
    // Refused: the grid stays as it was, and so does the bar, once the reader has had its say.
    if (comparing()) {
        showSummary();
        m_bar->setComparisonShown(true);
    } else if (outcome.statusText.empty()) {
        m_bar->hide();
    } else {
        m_bar->showText(utf8Text(outcome.statusText));
    }
    for (const std::string &message : outcome.messages) {
        m_lastMessage = utf8Text(message);
        showPlainMessage(m_window, QMessageBox::NoIcon, m_lastMessage);
    }
}

void ComparisonController::cancelReading()
{
    if (!m_reading)
        return;
    retireReading();
    m_cancelKey->setEnabled(false);
    // The progress has overwritten the summary of a comparison still shown, so it is written
    // again. Without one the bar has nothing left to say.
    if (comparing()) {
        showSummary();
        m_bar->setComparisonShown(true);
    } else {
        m_bar->hide();
    }
    m_model->setOlderListReading(reading());
}

void ComparisonController::close()
{
    // With a reading at work over an earlier comparison, the first close stops only the reading; a
    // second one ends the comparison.
    if (m_reading) {
        cancelReading();
        return;
    }
    showInGrid(nullptr, {});
    m_bar->hide();
    m_grid->setFocus(Qt::OtherFocusReason);
}

void ComparisonController::showInGrid(std::shared_ptr<const pricelist::ComparedLists> lists,
                                      pricelist::PriceTable::LentRows removedRows)
{
    // Turns off only the switch, without a signal, so onlyChangesToggled() does not set a filter
    // on the model while the grid is being replaced.
    m_bar->setOnlyChanges(false);
    if (lists)
        m_model->showComparison(std::move(lists), std::move(removedRows));
    else
        m_model->endComparison();
}

void ComparisonController::comparisonStarted(std::shared_ptr<const pricelist::ComparedLists> replaced)
{
    // Reads the lists from the model, which must therefore hold the new comparison before it
    // announces it.
    fitAddedColumns();
    release(std::move(replaced));
}

void ComparisonController::comparisonEnded(std::shared_ptr<const pricelist::ComparedLists> ended)
{
    // A comparison can also end without close(), so the switch is reset here as well.
    m_bar->setOnlyChanges(false);
    // A price history may have taken the columns' places: the bar goes with the comparison,
    // unless a newer one is being read.
    if (!reading())
        m_bar->hide();
    release(std::move(ended));
}

void ComparisonController::release(std::shared_ptr<const pricelist::ComparedLists> lists)
{
    m_release.release(std::move(lists));
}

void ComparisonController::retireReading()
{
    if (!m_reading)
        return;
    // Dropped before the job is handed over, so that a late report of a stopped reading is not
    // taken for one of its successor. The report of any job's end stays in force, and through it
    // the stopped reading is let go.
    m_readingReports.dropJob();
    m_stoppingReadings.retire(std::move(m_reading));
}

void ComparisonController::letGoOfEndedReadings()
{
    m_stoppingReadings.letGoOfEnded();
}

void ComparisonController::waitForRetiredReadings()
{
    // Blocks the window's thread on purpose: the model's signal must not return to it before the
    // last stopped reading is off the table.
    m_stoppingReadings.waitForAll();
}

void ComparisonController::loadStarted()
{
    // The load is about to clear the table that the comparison reads; one still reading it
    // keeps it, and the load takes a new one.
    retireReading();
    m_cancelKey->setEnabled(false);
    // Unlike cancelReading(), this hides the bar in any case, because no comparison outlives the
    // start of a load.
    m_bar->setOnlyChanges(false);
    m_bar->hide();
    m_model->setOlderListReading(reading());
}

void ComparisonController::stopWork()
{
    // Harmless to repeat: the destructor calls it again after the window has, and then finds no
    // reading.
    retireReading();
}

void ComparisonController::onlyChangesToggled(bool on)
{
    if (!comparing()) {
        m_bar->setOnlyChanges(false);
        return;
    }
    m_model->setChangeFilter(on);
}

void ComparisonController::stepToChange(bool forward)
{
    const pricelist::ComparedLists *lists = m_model->comparedLists().get();
    if (!lists || lists->changedRows.empty())
        return;
    const QModelIndex current = m_grid->currentIndex();
    // The search starts beside the current row: from row 7 it begins at 8 going forward and at 6
    // going back. Without a current row it begins at the first or the last. At the edges this
    // gives -1 or rowCount(), which is passed on as it is.
    const int from = current.isValid() ? current.row() + (forward ? 1 : -1) : (forward ? 0 : m_model->rowCount() - 1);
    bool wrapped = false;
    const int found = pricelist::findShownRowAmong(m_model->table(), m_model->rowOrder(), lists->changedRows, from,
                                                   forward, wrapped);
    // A negative result leaves the current row where it is.
    if (found >= 0)
        m_grid->makeRowCurrent(found);
}

void ComparisonController::showSummary()
{
    // Needs a comparison in the model, as its counts are read unchecked. The bytes are kept in a
    // local because the view passed on only points into them.
    const QByteArray name = QFileInfo(m_shownPath).fileName().toUtf8();
    m_bar->showText(utf8Text(pricelist::comparisonSummary(std::string_view(name.constData(), std::size_t(name.size())),
                                                          m_model->comparison()->counts())));
}

void ComparisonController::fitAddedColumns()
{
    // Room for what "Vorher" and "Änderung" usually hold, and more where a text needs it: as
    // the list's own columns do, they show every text whole (measured on the comparison's
    // thread, as the loader measures the list's).
    const QFontMetrics metrics(m_grid->font());
    const int margins = 2 * grid::CellTextInset + 2;
    QHeaderView *captions = m_grid->horizontalHeader();
    const auto fit = [&](int column, const QString &usual, std::int64_t widestScaled) {
        const QString caption = m_model->headerData(column, Qt::Horizontal).toString();
        // Rounds up to whole pixels, so that a text is not cut by a fraction: if Scale were 64, a
        // width of 130 would give (130 + 63) / 64 = 3, not 2.
        const long long widest = grid::widthShowing((widestScaled + TextWidths::Scale - 1) / TextWidths::Scale);
        const long long width =
            std::max<long long>(std::max(metrics.horizontalAdvance(caption), metrics.horizontalAdvance(usual)) + margins,
                                widest);
        // The larger width wins, up to the cap: with a caption of 60, a usual text of 110, margins
        // of 10 and a widest text of 150, the column gets 150. Capping before the cast also keeps
        // a huge width from overflowing int.
        captions->resizeSection(column, int(std::min<long long>(width, grid::MaxColumnWidth)));
    };
    const pricelist::ComparedLists &lists = *m_model->comparedLists();
    fit(pricelist::PreviousPriceColumn, QStringLiteral("9.999.999,99 € "), lists.widestPreviousPrice);
    fit(pricelist::ChangeColumn, QStringLiteral("VK -100,0 %"), lists.widestChange);
}
