#include "GridCommands.h"

#include "FindBar.h"
#include "PriceGridModel.h"
#include "PriceGridView.h"

#include "pricelist/CopyText.h"
#include "pricelist/TextFolding.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>

#include <algorithm>
#include <thread>
#include <string_view>

using pricelist::SortDirection;
using Clock = std::chrono::steady_clock;

namespace {

// A new text's count runs in slices of this length, so that the window handles events in
// between; a list of a few hundred thousand rows is counted within the keystroke.
constexpr auto CountSlice = std::chrono::milliseconds(20);

const pricelist::TextMatcher NoMarks;

// Copied rows on the clipboard. Their text is made on another thread from the moment of the
// copy and handed out (copied) only when a program asks for it, which waits for the rest of
// the text if it asks early; setting the clipboard asks for nothing.
class CopiedRows : public QMimeData
{
public:
    explicit CopiedRows(std::shared_ptr<pricelist::BackgroundCopy> copy) : m_copy(std::move(copy)) { }

    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }
    QStringList formats() const override
    {
        return {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")};
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (!hasFormat(mimeType))
            return {};
        const std::string &utf8 = m_copy->text();
        if (type.id() == QMetaType::QString)
            return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        return QByteArray(utf8.data(), qsizetype(utf8.size()));
    }

private:
    std::shared_ptr<pricelist::BackgroundCopy> m_copy;
};

} // namespace

GridCommands::GridCommands(PriceGridView *grid, FindBar *bar, QObject *parent)
    : QObject(parent), m_grid(grid), m_model(grid->priceModel()), m_bar(bar)
{
    connect(m_bar, &FindBar::textChanged, this, &GridCommands::textChanged);
    connect(m_bar, &FindBar::nextRequested, this, &GridCommands::findNext);
    connect(m_bar, &FindBar::previousRequested, this, &GridCommands::findPrevious);
    connect(m_bar, &FindBar::onlyMatchesToggled, this, &GridCommands::onlyMatchesToggled);
    connect(m_bar, &FindBar::closeRequested, this, &GridCommands::closeFindBar);
    m_counting.setInterval(0);
    connect(&m_counting, &QTimer::timeout, this, &GridCommands::countOn);
    m_workWatch.setInterval(5);
    connect(&m_workWatch, &QTimer::timeout, this, &GridCommands::lookAtWork);

    connect(m_model, &QAbstractItemModel::rowsInserted, this, &GridCommands::rowsPublished);

    QHeaderView *captions = m_grid->horizontalHeader();
    captions->setSectionsClickable(true);
    connect(captions, &QHeaderView::sectionClicked, this, &GridCommands::sortByColumn);
}

GridCommands::~GridCommands()
{
    stopWork();
    m_copying.reset();
    showBusyPointer();
}

const pricelist::TextMatcher &GridCommands::marks() const
{
    return m_bar->isVisible() ? m_matcher : NoMarks;
}

void GridCommands::openFindBar()
{
    const bool wasHidden = m_bar->isHidden();
    m_bar->open();
    if (wasHidden) {
        m_wrapNotice.clear();
        if (m_hasText) {
            updateMatches();
            showResult();
        }
        repaintCells();
    }
}

void GridCommands::closeFindBar()
{
    m_bar->hide();
    m_wrapNotice.clear();
    if (m_filterOn) {
        m_filterOn = false;
        m_bar->setOnlyMatches(false);
        applyOrder();
    }
    m_grid->setFocus(Qt::OtherFocusReason);
    if (m_grid->currentIndex().isValid())
        m_grid->scrollTo(m_grid->currentIndex());
    repaintCells();
}

void GridCommands::textChanged(const QString &text)
{
    m_wrapNotice.clear();
    const bool refining = m_hasText && !m_unmatchable;
    const std::string previousNeedle = m_matcher.needle();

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
        m_matcher = {};
        forgetMatches();
    } else {
        if (m_loading)
            m_model->publish();
        pricelist::TextMatcher matcher(*bytes);
        // A row that holds the longer text holds the shorter one too: typing on only
        // re-checks the rows that matched so far. Where most rows matched, or the count of
        // the shorter text is not done, that is as long as a new count, and is done like
        // one, in slices.
        const int readRows = m_model->publishedGridRows();
        const bool known = m_count.checkedUpTo() >= readRows && m_matches.size() <= std::size_t(readRows) / 4;
        if (refining && known && matcher.needle().find(previousNeedle) != std::string::npos) {
            m_matches = pricelist::matchingRowsAmong(m_model->table(), m_matches, matcher);
            m_matcher = std::move(matcher);
        } else {
            m_matcher = std::move(matcher);
            forgetMatches();
            fresh = !m_filterOn;
        }
    }

    if (fresh) {
        // A new text: its first match is looked for by itself among the next rows, where it
        // usually is; the count needs every row and goes on between events where that takes
        // longer. Where the first match is further off, the count finds it.
        constexpr std::size_t NearRows = 4096;
        const QModelIndex current = m_grid->currentIndex();
        const int from = current.isValid() ? current.row() : 0;
        bool wrapped = false;
        const int found = pricelist::findShownRow(m_model->table(), m_model->rowOrder(), m_matcher, from, true,
                                                  wrapped, NearRows);
        if (found >= 0)
            makeCurrent(found);
        else
            m_firstMatchFrom = from;
        if (!updateMatches(Clock::now() + CountSlice))
            m_counting.start();
        else
            goToFirstMatch();
        showResult();
        repaintCells();
        return;
    }

    updateMatches();
    if (m_filterOn)
        applyOrder();
    if (m_hasText) {
        const QModelIndex current = m_grid->currentIndex();
        bool wrapped = false;
        const int found = nextMatch(current.isValid() ? current.row() : 0, true, true, wrapped);
        if (found >= 0)
            makeCurrent(found);
    }
    showResult();
    repaintCells();
}

void GridCommands::onlyMatchesToggled(bool on)
{
    if (m_loading) {
        m_bar->setOnlyMatches(false);
        return;
    }
    m_filterOn = on;
    m_wrapNotice.clear();
    updateMatches();
    applyOrder();
    showResult();
}

void GridCommands::step(bool forward)
{
    if (!m_hasText) {
        openFindBar();
        return;
    }
    if (m_loading)
        m_model->publish();
    m_firstMatchFrom = -1; // the step goes on from the current row instead
    updateMatches();
    m_wrapNotice.clear();

    const QModelIndex current = m_grid->currentIndex();
    const int from = current.isValid() ? current.row() : (forward ? -1 : m_model->rowCount());
    bool wrapped = false;
    const int found = nextMatch(from, forward, false, wrapped);
    if (found >= 0) {
        makeCurrent(found);
        if (wrapped)
            m_wrapNotice = forward ? QStringLiteral("Suche oben fortgesetzt") : QStringLiteral("Suche unten fortgesetzt");
    }
    showResult();
    repaintCells();
}

bool GridCommands::updateMatches(Clock::time_point deadline)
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
        m_matches = pricelist::matchingRows(table, m_matcher);
        m_count.restart(readRows);
        return true;
    }
    // The deadline is looked at after every piece of the count, inside a long row too.
    const bool done = m_count.countOn(table, m_matcher, readRows, m_matches, [deadline] {
        return deadline != Clock::time_point::max() && Clock::now() >= deadline;
    });
    if (done && deadline == Clock::time_point::max())
        goToFirstMatch();
    return done;
}

void GridCommands::goToFirstMatch()
{
    if (m_firstMatchFrom < 0)
        return;
    bool wrapped = false;
    const int found = nextMatch(std::min(m_firstMatchFrom, m_model->rowCount() - 1), true, true, wrapped);
    m_firstMatchFrom = -1;
    if (found >= 0) {
        makeCurrent(found);
        repaintCells();
    }
}

void GridCommands::countOn()
{
    if (!updateMatches(Clock::now() + CountSlice))
        return;
    m_counting.stop();
    goToFirstMatch();
    if (m_bar->isVisible())
        showResult();
}

void GridCommands::forgetMatches()
{
    // The memory goes back too: a count of a text found in every row of a long list holds
    // megabytes.
    std::vector<int>().swap(m_matches);
    m_count.restart();
    m_firstMatchFrom = -1;
}

void GridCommands::rowsPublished()
{
    if (!m_loading || !m_hasText || m_unmatchable)
        return;
    // A count that is still going on takes the new rows in its next slices. Otherwise only the
    // rows read since the last update are new: a few milliseconds' worth of the load.
    if (!m_counting.isActive())
        updateMatches();
    if (m_bar->isVisible())
        showResult();
}

bool GridCommands::filtering() const
{
    return m_filterOn && m_hasText;
}

void GridCommands::applyOrder(std::optional<pricelist::RowOrder> ready)
{
    const int article = currentGridRow();
    // The view would keep a persistent index for every selected row through the change;
    // only the current row is selected again afterwards anyway.
    m_grid->selectionModel()->clearSelection();

    std::vector<int> sorted;
    if (m_shownDirection != SortDirection::FileOrder && !(ready && !filtering()))
        sorted = m_sorts[std::size_t(m_shownColumn)]->rows(m_shownDirection);

    if (filtering()) {
        if (m_shownDirection == SortDirection::FileOrder) {
            m_model->showRows(m_matches);
        } else {
            std::vector<bool> matching(std::size_t(m_model->table().rowCount()) + 1);
            for (const int row : m_matches)
                matching[std::size_t(row)] = true;
            std::erase_if(sorted, [&](int row) { return !matching[std::size_t(row)]; });
            m_model->showRows(std::move(sorted));
        }
    } else if (m_shownDirection == SortDirection::FileOrder) {
        m_model->showFileOrder();
    } else if (ready) {
        m_model->showOrder(std::move(*ready));
    } else {
        m_model->showRows(std::move(sorted));
    }

    int shown = article < 0 ? -1 : m_model->shownRow(article);
    if (shown < 0 && filtering() && m_shownDirection == SortDirection::FileOrder) {
        // The current article no longer matches: the next one that does takes its place.
        const auto next = std::lower_bound(m_matches.begin(), m_matches.end(), article);
        shown = next == m_matches.end() ? 0 : int(next - m_matches.begin());
    }
    if (shown < 0)
        shown = 0;
    makeCurrent(shown);
}

int GridCommands::currentGridRow() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? m_model->gridRow(current.row()) : -1;
}

void GridCommands::makeCurrent(int shownRow)
{
    if (shownRow < 0 || shownRow >= m_model->rowCount())
        return;
    const QModelIndex current = m_grid->currentIndex();
    const QModelIndex target = m_model->index(shownRow, current.isValid() ? current.column() : 0);
    m_grid->selectionModel()->setCurrentIndex(target,
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_grid->scrollTo(target);
}

int GridCommands::nextMatch(int shownRow, bool forward, bool inclusive, bool &wrapped) const
{
    wrapped = false;
    if (m_matches.empty())
        return -1;
    const int from = inclusive ? shownRow : shownRow + (forward ? 1 : -1);
    return pricelist::findShownRowAmong(m_model->table(), m_model->rowOrder(), m_matches, from, forward, wrapped);
}

void GridCommands::showResult()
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

void GridCommands::sortByColumn(int column)
{
    if (column < 0 || column >= int(m_sorts.size())) {
        // The caption may have flipped its indicator on the click; it shows the real state.
        showSortIndicator();
        return;
    }
    if (column != m_sortColumn)
        m_sortDirection = SortDirection::Ascending;
    else if (m_sortDirection == SortDirection::Ascending)
        m_sortDirection = SortDirection::Descending;
    else
        m_sortDirection = SortDirection::FileOrder;
    m_sortColumn = m_sortDirection == SortDirection::FileOrder ? -1 : column;

    m_wrapNotice.clear();
    showSortIndicator();
    if (!m_loading)
        sortAsClicked();
}

void GridCommands::sortAsClicked()
{
    if (m_sortDirection == SortDirection::FileOrder) {
        stopSorting();
        m_shownColumn = -1;
        m_shownDirection = SortDirection::FileOrder;
        applyOrder();
        if (m_hasText && m_bar->isVisible())
            showResult();
        return;
    }
    if (m_sorting) {
        // The same column's sort goes on: once it is made, the other direction is one pass.
        if (m_sorting->column() == m_sortColumn)
            return;
        stopSorting();
    }
    const pricelist::PriceTable &table = m_model->table();
    const std::shared_ptr<const pricelist::ColumnSort> &made = m_sorts[std::size_t(m_sortColumn)];
    if (table.rowCount() <= SortAtOnceRows + 1) {
        takeSort(pricelist::BackgroundSort::run(table, m_sortColumn, m_sortDirection, made, 1));
        return;
    }
    m_sorting = std::make_unique<pricelist::BackgroundSort>(table, m_sortColumn, m_sortDirection, made,
                                                            std::max(1u, std::thread::hardware_concurrency()));
    watchWork();
}

void GridCommands::takeSort(pricelist::BackgroundSort::Result result)
{
    if (!result.sort)
        return; // stopped
    m_sorts[std::size_t(result.column)] = result.sort;
    if (result.column != m_sortColumn)
        return; // another caption was clicked meanwhile, or the file order
    if (result.direction != m_sortDirection) {
        // Clicked again while it was sorted: the other direction, now quickly.
        sortAsClicked();
        return;
    }
    m_shownColumn = result.column;
    m_shownDirection = result.direction;
    applyOrder(std::move(result.order));
    if (m_hasText && m_bar->isVisible())
        showResult();
}

void GridCommands::stopSorting()
{
    m_sorting.reset(); // stops it and waits the few milliseconds until its thread has ended
    showBusyPointer();
}

void GridCommands::stopWork()
{
    stopSorting();
    m_workWatch.stop();
}

void GridCommands::watchWork()
{
    if (!m_workWatch.isActive())
        m_workWatch.start();
    showBusyPointer();
}

void GridCommands::lookAtWork()
{
    if (m_sorting && m_sorting->done()) {
        pricelist::BackgroundSort::Result result = m_sorting->take();
        m_sorting.reset();
        takeSort(std::move(result)); // may start the other direction's sort
    }
    if (m_copying && m_copying->done())
        m_copying.reset(); // the clipboard keeps the text
    if (!working())
        m_workWatch.stop();
    showBusyPointer();
}

void GridCommands::showBusyPointer()
{
    const bool busy = working();
    if (busy == m_busyPointer)
        return;
    m_busyPointer = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void GridCommands::showSortIndicator()
{
    QHeaderView *captions = m_grid->horizontalHeader();
    captions->setSortIndicatorShown(m_sortColumn >= 0);
    captions->setSortIndicator(m_sortColumn, m_sortDirection == SortDirection::Descending ? Qt::DescendingOrder
                                                                                         : Qt::AscendingOrder);
}

void GridCommands::loadStarted()
{
    m_loading = true;
    m_counting.stop();
    // The sort reads the table that the load is about to clear: it ends first.
    stopSorting();
    for (auto &sort : m_sorts)
        sort.reset();
    m_sortColumn = m_shownColumn = -1;
    m_sortDirection = m_shownDirection = SortDirection::FileOrder;
    showSortIndicator();

    m_filterOn = false;
    m_bar->setOnlyMatches(false);
    m_bar->OnlyMatchesBox->setEnabled(false);

    forgetMatches();
    m_wrapNotice.clear();
    m_bar->showResult(QString(), false);
}

void GridCommands::loadFinished()
{
    m_loading = false;
    m_bar->OnlyMatchesBox->setEnabled(true);
    if (m_sortDirection != SortDirection::FileOrder)
        sortAsClicked(); // clicked during the load
    if (m_hasText && m_bar->isVisible()) {
        updateMatches();
        showResult();
    }
}

void GridCommands::copySelection()
{
    std::vector<std::pair<int, int>> shownRanges;
    for (const QItemSelectionRange &range : m_grid->selectionModel()->selection())
        shownRanges.emplace_back(range.top(), range.bottom());
    if (shownRanges.empty())
        return;
    std::shared_ptr<pricelist::BackgroundCopy> copy;
    if (m_loading || m_model->table().rowCount() <= SortAtOnceRows + 1) {
        // During a load the table is written meanwhile: the rows read so far are copied here
        // and now, as a short list is.
        if (m_loading)
            m_model->publish();
        const std::vector<int> rows = pricelist::BackgroundCopy::gridRowsOf(std::move(shownRanges), m_model->rowOrder().rows());
        std::string text = pricelist::copiedText(m_model->table(), rows);
        if (text.empty())
            return; // an empty file: nothing to copy
        copy = std::make_shared<pricelist::BackgroundCopy>(std::move(text));
    } else {
        copy = std::make_shared<pricelist::BackgroundCopy>(m_model->sharedTable(), std::move(shownRanges),
                                                           m_model->rowOrder().rows());
        m_copying = copy;
        watchWork();
    }
    QGuiApplication::clipboard()->setMimeData(new CopiedRows(std::move(copy)));
}

void GridCommands::selectAll()
{
    if (m_loading)
        m_model->publish();
    m_grid->selectAll();
}

void GridCommands::repaintCells()
{
    m_grid->viewport()->update();
}
