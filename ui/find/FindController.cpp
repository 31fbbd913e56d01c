#include "find/FindController.h"

#include "find/FindBar.h"
#include "grid/PriceGridModel.h"
#include "grid/PriceGridView.h"

#include "pricelist/sort/RowSets.h"
#include "pricelist/TextFolding.h"
#include "pricelist/WindowSteps.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <string_view>

using Clock = std::chrono::steady_clock;

namespace {

// A new text's count runs in slices of this length, so that the window handles events in
// between; a list of a few hundred thousand rows is counted within the keystroke.
constexpr auto CountSlice = pricelist::WindowSlice;
// Typing on re-checks the rows that matched so far at the keystroke while there are at most
// this many: about 25 ms. More are counted afresh in slices, which keeps the window answering.
constexpr std::size_t RefineAtOnceRows = 100000;

} // namespace

FindController::FindController(PriceGridView *grid, FindBar *bar, QObject *parent)
    : QObject(parent), m_grid(grid), m_model(grid->priceModel()), m_bar(bar)
{
    connect(m_bar, &FindBar::textChanged, this, &FindController::textChanged);
    connect(m_bar, &FindBar::nextRequested, this, &FindController::findNext);
    connect(m_bar, &FindBar::previousRequested, this, &FindController::findPrevious);
    connect(m_bar, &FindBar::onlyMatchesToggled, this, &FindController::onlyMatchesToggled);
    connect(m_bar, &FindBar::closeRequested, this, &FindController::closeFindBar);
    m_counting.setInterval(0);
    connect(&m_counting, &QTimer::timeout, this, &FindController::countOn);

    connect(m_model, &QAbstractItemModel::rowsInserted, this, &FindController::rowsPublished);
    connect(m_model, &PriceGridModel::loadStarted, this, &FindController::loadStarted);
    connect(m_model, &PriceGridModel::loadFinished, this, &FindController::loadFinished);
    connect(m_model, &PriceGridModel::comparisonStarted, this, &FindController::comparisonChanged);
    connect(m_model, &PriceGridModel::comparisonEnded, this, &FindController::comparisonChanged);
    connect(m_model, &PriceGridModel::historyStarted, this, &FindController::comparisonChanged);
    connect(m_model, &PriceGridModel::historyEnded, this, &FindController::comparisonChanged);
}

void FindController::orderChanged()
{
    m_wrapNotice.clear();
    if (m_hasText && m_bar->isVisible())
        showResult();
}

void FindController::showMarks()
{
    // Asked of the bar itself, not of the window: a bar opened before the window is shown
    // marks what it finds once it is.
    m_model->setMarksShown(!m_bar->isHidden());
}

void FindController::openFindBar()
{
    const bool wasHidden = m_bar->isHidden();
    m_bar->open();
    if (wasHidden) {
        showMarks();
        m_wrapNotice.clear();
        if (m_hasText) {
            updateMatches();
            showResult();
        }
        repaintCells();
    }
}

void FindController::closeFindBar()
{
    m_bar->hide();
    showMarks();
    m_wrapNotice.clear();
    if (m_bar->onlyMatches()) {
        m_bar->setOnlyMatches(false);
        updateFilter();
    }
    m_grid->setFocus(Qt::OtherFocusReason);
    if (m_grid->currentIndex().isValid())
        m_grid->scrollTo(m_grid->currentIndex());
    repaintCells();
}

void FindController::textChanged(const QString &text)
{
    m_wrapNotice.clear();
    const bool refining = m_hasText && !m_unmatchable;
    const std::string previousNeedle = m_model->findText().needle();

    m_hasText = !text.isEmpty();
    // Input methods and pastes may bring a letter and its accent as two characters ("u" and a
    // combining diaeresis); composed, they are the one letter the list holds.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    const std::optional<std::string> bytes = pricelist::encodeForFinding(
        std::u16string_view(reinterpret_cast<const char16_t *>(composed.utf16()), std::size_t(composed.size())));
    m_unmatchable = m_hasText && !bytes;
    m_counting.stop();
    m_firstMatchFrom = -1;
    bool fresh = false;
    if (!m_hasText || m_unmatchable) {
        m_model->setFindText({});
        forgetMatches();
    } else {
        if (m_model->loading())
            m_model->catchUp();
        pricelist::TextMatcher matcher(*bytes);
        // A row that holds the longer text holds the shorter one too: typing on only
        // re-checks the rows that matched so far. Where most rows matched, or the count of
        // the shorter text is not done, that is as long as a new count, and is done like
        // one, in slices.
        const int readRows = m_model->publishedGridRows();
        const bool known = !m_counting.isActive() && m_count.checkedUpTo() >= readRows
                           && m_matches.size() <= std::min(std::size_t(readRows) / 4, RefineAtOnceRows);
        if (refining && known && matcher.needle().find(previousNeedle) != std::string::npos) {
            std::vector<int> inGrid = pricelist::matchingRowsAmong(m_model->table(), m_matches, matcher);
            if (const pricelist::PriceTable *added = m_model->addedColumns())
                inGrid = pricelist::rowsInEither(inGrid, pricelist::matchingRowsAmong(*added, m_matches, matcher));
            m_matches = std::move(inGrid);
            m_model->setFindText(std::move(matcher));
        } else {
            m_model->setFindText(std::move(matcher));
            forgetMatches();
            fresh = true;
        }
    }

    showMarks();

    if (fresh) {
        // A new text: its first match is looked for by itself among the next rows, where it
        // usually is; the count needs every row and goes on between events where that takes
        // longer. Where the first match is further off, or may be in a comparison's columns,
        // the count finds it. While only matches are shown, the rows of the last text stay
        // until the new text's count is done.
        const QModelIndex current = m_grid->currentIndex();
        const int from = current.isValid() ? current.row() : 0;
        bool wrapped = false;
        const int found = m_model->addedColumns() || m_bar->onlyMatches()
                              ? -1
                              : pricelist::findShownRow(m_model->table(), m_model->rowOrder(), m_model->findText(), from, true,
                                                        wrapped, pricelist::NearRows);
        if (found >= 0)
            m_grid->makeRowCurrent(found);
        else if (!m_bar->onlyMatches())
            m_firstMatchFrom = from;
        if (!updateMatches(Clock::now() + CountSlice)) {
            m_counting.start();
        } else {
            updateFilter();
            goToFirstMatch();
        }
        showResult();
        repaintCells();
        return;
    }

    updateMatches();
    updateFilter();
    if (m_hasText) {
        const QModelIndex current = m_grid->currentIndex();
        bool wrapped = false;
        const int found = nextMatch(current.isValid() ? current.row() : 0, true, true, wrapped);
        if (found >= 0)
            m_grid->makeRowCurrent(found);
    }
    showResult();
    repaintCells();
}

void FindController::onlyMatchesToggled()
{
    if (m_model->loading()) {
        m_bar->setOnlyMatches(false);
        return;
    }
    m_wrapNotice.clear();
    // A count still going on is finished between events; the rows follow when it is done.
    if (!updateMatches(Clock::now() + CountSlice))
        m_counting.start();
    updateFilter();
    // Turning it off with no text changes no rows, but the result says how many there are.
    showResult();
}

void FindController::updateFilter()
{
    if (!filtering()) {
        m_model->setMatchFilter(nullptr);
        return;
    }
    // The rows change in one step, once the count is complete; until then the rows shown
    // stay as they are. The model keeps the matches as they were then, so that a count going
    // on between events never shows half its rows.
    if (m_counting.isActive() || m_count.checkedUpTo() < m_model->publishedGridRows())
        return;
    m_model->setMatchFilter(std::make_shared<const std::vector<int>>(m_matches));
}

void FindController::step(bool forward)
{
    if (!m_hasText) {
        openFindBar();
        return;
    }
    if (m_model->loading())
        m_model->catchUp();
    m_firstMatchFrom = -1; // the step goes on from the current row instead
    m_wrapNotice.clear();
    // The step needs every match; a count still going on is finished between events first,
    // and the step taken then.
    if (!updateMatches(Clock::now() + CountSlice)) {
        m_stepWhenCounted = forward;
        m_counting.start();
        showResult();
        return;
    }
    updateFilter();

    const QModelIndex current = m_grid->currentIndex();
    const int from = current.isValid() ? current.row() : (forward ? -1 : m_model->rowCount());
    bool wrapped = false;
    const int found = nextMatch(from, forward, false, wrapped);
    if (found >= 0) {
        m_grid->makeRowCurrent(found);
        if (wrapped)
            m_wrapNotice = forward ? QStringLiteral("Suche oben fortgesetzt") : QStringLiteral("Suche unten fortgesetzt");
    }
    showResult();
    repaintCells();
}

bool FindController::updateMatches(Clock::time_point deadline)
{
    const int readRows = m_model->publishedGridRows();
    const pricelist::PriceTable &table = m_model->table();
    if (deadline == Clock::time_point::max())
        m_counting.stop(); // done here and now
    if (!m_hasText || m_unmatchable) {
        m_count.restart(readRows);
        return true;
    }
    if (m_count.checkedUpTo() <= 1 && deadline == Clock::time_point::max() && readRows == table.rowCount()) {
        m_matches = pricelist::matchingRows(table, m_model->findText());
        m_count.restart(readRows);
        addComparedColumnMatches();
        return true;
    }
    // The deadline is looked at after every piece of the count, inside a long row too.
    const bool done = m_count.countOn(table, m_model->findText(), readRows, m_matches, [deadline] {
        return deadline != Clock::time_point::max() && Clock::now() >= deadline;
    });
    if (done) {
        m_counting.stop();
        addComparedColumnMatches();
    }
    if (done && deadline == Clock::time_point::max())
        goToFirstMatch();
    return done;
}

void FindController::addComparedColumnMatches()
{
    const pricelist::PriceTable *added = m_model->addedColumns();
    if (!added || m_comparedColumnsCounted)
        return;
    m_comparedColumnsCounted = true;
    m_matches = pricelist::rowsInEither(m_matches, pricelist::matchingRows(*added, m_model->findText()));
}

void FindController::goToFirstMatch()
{
    if (m_firstMatchFrom < 0)
        return;
    bool wrapped = false;
    const int found = nextMatch(std::min(m_firstMatchFrom, m_model->rowCount() - 1), true, true, wrapped);
    m_firstMatchFrom = -1;
    if (found >= 0) {
        m_grid->makeRowCurrent(found);
        repaintCells();
    }
}

void FindController::countOn()
{
    if (!updateMatches(Clock::now() + CountSlice))
        return;
    m_counting.stop();
    updateFilter();
    if (const std::optional<bool> forward = std::exchange(m_stepWhenCounted, std::nullopt)) {
        step(*forward);
        return;
    }
    goToFirstMatch();
    if (m_bar->isVisible())
        showResult();
}

void FindController::forgetMatches()
{
    // The memory goes back too: a count of a text found in every row of a long list holds
    // megabytes.
    std::vector<int>().swap(m_matches);
    m_count.restart();
    m_stepWhenCounted.reset();
    m_comparedColumnsCounted = false;
    m_firstMatchFrom = -1;
}

void FindController::rowsPublished()
{
    if (!m_model->loading() || !m_hasText || m_unmatchable)
        return;
    // A count that is still going on takes the new rows in its next slices. Otherwise only the
    // rows read since the last update are new: a few milliseconds' worth of the load.
    if (!m_counting.isActive())
        updateMatches();
    if (m_bar->isVisible())
        showResult();
}

void FindController::comparisonChanged()
{
    // A load forgets the matches when it starts.
    if (m_model->loading())
        return;
    m_counting.stop();
    forgetMatches();
    m_wrapNotice.clear();
    if (m_hasText && !m_unmatchable)
        updateMatches();
    updateFilter();
    if (m_bar->isVisible())
        showResult();
    repaintCells();
}

bool FindController::filtering() const
{
    return m_bar->onlyMatches() && m_hasText;
}

int FindController::nextMatch(int shownRow, bool forward, bool inclusive, bool &wrapped) const
{
    wrapped = false;
    if (m_matches.empty())
        return -1;
    const int from = inclusive ? shownRow : shownRow + (forward ? 1 : -1);
    return pricelist::findShownRowAmong(m_model->table(), m_model->rowOrder(), m_matches, from, forward, wrapped);
}

void FindController::showResult()
{
    if (!m_hasText || m_counting.isActive()) {
        m_bar->showResult(QString(), false);
        return;
    }
    if (m_matches.empty()) {
        m_bar->showResult(QStringLiteral("Kein Treffer"), true);
        return;
    }
    if (!m_wrapNotice.isEmpty()) {
        m_bar->showResult(m_wrapNotice, false);
        return;
    }
    const qsizetype matchCount = qsizetype(m_matches.size());
    if (filtering()) {
        const int articles = m_model->publishedGridRows() - 1;
        m_bar->showResult(QStringLiteral("%1 von %2 Artikeln").arg(matchCount).arg(articles), false);
        return;
    }

    // The current row's place among the matching rows, in the order they are shown; where the
    // current article is no match, there is no place to tell, only how many there are.
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid()
        || !std::binary_search(m_matches.begin(), m_matches.end(), m_model->gridRow(current.row()))) {
        m_bar->showResult(QStringLiteral("%1 Treffer").arg(matchCount), false);
        return;
    }
    const int place = pricelist::matchesShownBefore(m_model->rowOrder(), m_matches, current.row()) + 1;
    m_bar->showResult(QStringLiteral("Treffer %1 von %2").arg(place).arg(matchCount), false);
}

void FindController::loadStarted()
{
    // The model has turned the filter off.
    m_counting.stop();
    m_bar->setOnlyMatches(false);
    m_bar->setOnlyMatchesEnabled(false);

    forgetMatches();
    m_wrapNotice.clear();
    m_bar->showResult(QString(), false);
}

void FindController::loadFinished()
{
    m_bar->setOnlyMatchesEnabled(true);
    if (m_hasText && m_bar->isVisible()) {
        updateMatches();
        showResult();
    }
}

void FindController::repaintCells()
{
    m_grid->viewport()->update();
}
