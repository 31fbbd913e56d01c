#include "sort/RowOrderController.h"

#include "grid/PriceGridModel.h"
#include "grid/PriceGridView.h"

#include "pricelist/sort/RowSets.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>
#include <thread>
#include <utility>

using pricelist::SortDirection;

RowOrderController::RowOrderController(PriceGridView *grid, QObject *parent)
    : QObject(parent), m_grid(grid), m_model(grid->priceModel())
{
    connect(this, &RowOrderController::workingChanged, this, [this] { m_busyPointer.show(working()); });

    QHeaderView *captions = m_grid->horizontalHeader();
    captions->setSectionsClickable(true);
    connect(captions, &QHeaderView::sectionClicked, this, &RowOrderController::sortByColumn);

    connect(m_model, &PriceGridModel::loadStarted, this, &RowOrderController::loadStarted);
    connect(m_model, &PriceGridModel::loadFinished, this, &RowOrderController::loadFinished);
    connect(m_model, &PriceGridModel::filtersChanged, this, &RowOrderController::filtersChanged);
    connect(m_model, &PriceGridModel::rowsAboutToChange, this, &RowOrderController::rowsChanging);
    connect(m_model, &PriceGridModel::rowsChanged, this, &RowOrderController::rowsChanged);
    // The added columns mean something else once a comparison or a history leaves them: a
    // sort by one of them ends with it, even where the other takes the places at once.
    const auto addedColumnsEnded = [this] {
        if (m_sortColumn >= pricelist::ColumnCount) {
            m_sortColumn = -1;
            m_sortDirection = SortDirection::FileOrder;
        }
    };
    connect(m_model, &PriceGridModel::comparisonEnded, this, addedColumnsEnded);
    connect(m_model, &PriceGridModel::historyEnded, this, addedColumnsEnded);
}

RowOrderController::~RowOrderController()
{
    stopWork();
}

void RowOrderController::filtersChanged()
{
    if (!m_model->loading())
        applyOrder();
}

pricelist::BackgroundOrder::Compose RowOrderController::composer(std::optional<pricelist::RowOrder> ready) const
{
    const int column = m_shownColumn;
    const SortDirection direction = m_shownDirection;
    // Everything is held by value or shared: the thread may outlive what the controller holds
    // now. The find's matches are the model's snapshot, shared; the changed rows belong to the
    // comparison, which is kept.
    std::shared_ptr<const pricelist::ComparedLists> lists = m_model->comparedLists();
    std::shared_ptr<const pricelist::HistoryColumns> history = m_model->historyColumns();
    std::shared_ptr<const pricelist::ColumnSort> sort;
    if (direction != SortDirection::FileOrder && !ready && column >= 0 && column < pricelist::ColumnCount)
        sort = m_sorts[std::size_t(column)];
    std::shared_ptr<const pricelist::RowOrder> readyOrder;
    if (ready)
        readyOrder = std::make_shared<const pricelist::RowOrder>(std::move(*ready));
    std::shared_ptr<const std::vector<int>> match = m_model->matchFilter();
    const std::vector<int> *change = lists ? m_model->changeFilter() : nullptr;

    return [column, direction, lists, history, sort, readyOrder, match,
            change](const std::stop_token &stop) -> std::optional<std::vector<int>> {
        const bool filtering = match || change;
        std::vector<int> rows;
        if (match && change)
            rows = pricelist::rowsInBoth(*match, *change);
        else if (filtering)
            rows = match ? *match : *change;
        if (stop.stop_requested())
            return std::nullopt;
        if (direction == SortDirection::FileOrder)
            return rows;
        std::vector<int> sorted;
        const std::vector<int> *order = &sorted;
        if (readyOrder)
            order = &readyOrder->rows();
        else if (history && column >= pricelist::ColumnCount)
            sorted = history->sinceSort->rows(direction); // "Verlauf" sorts as "seit"
        else if (column == pricelist::ChangeColumn)
            sorted = lists->changeSort.rows(direction);
        else if (column == pricelist::PreviousPriceColumn)
            sorted = lists->previousPriceSort.rows(direction);
        else
            sorted = sort->rows(direction);
        if (stop.stop_requested())
            return std::nullopt;
        if (!filtering)
            return readyOrder ? *order : std::move(sorted);
        return pricelist::orderedRowsAmong(*order, rows);
    };
}

void RowOrderController::applyOrder(std::optional<pricelist::RowOrder> ready, int article)
{
    // What was being composed is of no use any more.
    stopComposing();
    const bool sorted = m_shownDirection != SortDirection::FileOrder;
    if (!m_model->filtering() && (!sorted || ready)) {
        if (article < 0)
            article = m_grid->currentGridRow();
        // The view would keep a persistent index for every selected row through the change;
        // only the current row is selected again afterwards anyway.
        m_grid->selectionModel()->clearSelection();
        if (sorted)
            m_model->showOrder(std::move(*ready));
        else
            m_model->showFileOrder();
        keepArticle(article);
        return;
    }
    pricelist::BackgroundOrder::Compose compose = composer(std::move(ready));
    // A comparison's orders and its changed rows span every row of both lists, millions with
    // the gone articles; the list's own sorts and the find's matches come as they always have,
    // with the find bar's count telling of the rows shown at once.
    const bool comparisonsRows = m_model->changeFilter() || (sorted && m_shownColumn >= pricelist::ColumnCount);
    if (!comparisonsRows || m_model->table().rowCount() <= SortAtOnceRows + 1) {
        if (article < 0)
            article = m_grid->currentGridRow();
        showComposed(std::move(*pricelist::BackgroundOrder::run(compose)), article);
        return;
    }
    m_composedArticle = article;
    m_composeReports.startJob();
    m_composing = std::make_unique<pricelist::BackgroundOrder>(std::move(compose),
                                                               m_composeReports.report([this] { takeComposed(); }));
    emit workingChanged();
}

void RowOrderController::showComposed(pricelist::RowOrder order, int article)
{
    if (article < 0)
        article = m_grid->currentGridRow();
    m_grid->selectionModel()->clearSelection();
    m_model->showOrder(std::move(order));
    keepArticle(article);
}

void RowOrderController::keepArticle(int article)
{
    const bool sorted = m_shownDirection != SortDirection::FileOrder;
    int shown = article < 0 ? -1 : m_model->shownRow(article);
    if (shown < 0 && m_model->filtering() && !sorted) {
        // The current article is no longer shown: the next one that is takes its place.
        const std::vector<int> &rows = m_model->rowOrder().rows();
        shown = int(std::lower_bound(rows.begin(), rows.end(), article) - rows.begin());
        if (shown >= m_model->rowCount())
            shown = 0;
    }
    m_grid->makeRowCurrent(std::max(shown, 0));
    emit orderChanged();
}

void RowOrderController::takeComposed()
{
    if (!m_composing || !m_composing->done())
        return;
    std::optional<pricelist::RowOrder> order = m_composing->take();
    m_composing.reset();
    m_composeReports.dropJob();
    emit workingChanged();
    if (order)
        showComposed(std::move(*order), m_composedArticle);
}

void RowOrderController::stopComposing()
{
    if (!m_composing)
        return;
    m_composeReports.dropJob(); // it reports as it stops
    m_composing.reset();        // stops it within a pass over the rows and waits for its thread
    emit workingChanged();
}

void RowOrderController::sortByColumn(int column)
{
    if (column < 0 || column >= m_model->columnCount()) {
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

    showSortIndicator();
    if (!m_model->loading())
        sortAsClicked();
}

void RowOrderController::sortAsClicked()
{
    if (m_sortDirection == SortDirection::FileOrder || m_sortColumn >= pricelist::ColumnCount) {
        // The comparison's columns come sorted: only the direction is a pass.
        stopSorting();
        m_shownColumn = m_sortColumn;
        m_shownDirection = m_sortDirection;
        applyOrder();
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
    m_sortReports.startJob();
    m_sorting = std::make_unique<pricelist::BackgroundSort>(table, m_sortColumn, m_sortDirection, made,
                                                            std::max(1u, std::thread::hardware_concurrency()),
                                                            m_sortReports.report([this] { sortDone(); }));
    emit workingChanged();
}

void RowOrderController::takeSort(pricelist::BackgroundSort::Result result)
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
}

void RowOrderController::sortDone()
{
    if (!m_sorting || !m_sorting->done())
        return;
    pricelist::BackgroundSort::Result result = m_sorting->take();
    m_sorting.reset();
    m_sortReports.dropJob();
    takeSort(std::move(result)); // may start the other direction's sort
    if (!m_sorting)
        emit workingChanged();
}

void RowOrderController::stopSorting()
{
    if (!m_sorting)
        return;
    m_sortReports.dropJob(); // it reports as it stops
    m_sorting.reset();       // stops it and waits the few milliseconds until its thread has ended
    emit workingChanged();
}

void RowOrderController::stopWork()
{
    stopSorting();
    stopComposing();
}

void RowOrderController::showSortIndicator()
{
    QHeaderView *captions = m_grid->horizontalHeader();
    captions->setSortIndicatorShown(m_sortColumn >= 0);
    captions->setSortIndicator(m_sortColumn, m_sortDirection == SortDirection::Descending ? Qt::DescendingOrder
                                                                                         : Qt::AscendingOrder);
}

void RowOrderController::rowsChanging()
{
    // The current article stays current where it is still shown; a gone article, of this
    // comparison or the one before, is not the list's.
    const pricelist::PriceComparison *comparison = m_model->comparison();
    const int listRows = comparison ? comparison->newerRowCount() : m_model->table().rowCount();
    m_articleToKeep = m_grid->currentGridRow();
    if (m_articleToKeep >= listRows)
        m_articleToKeep = -1;

    stopSorting();
    stopComposing();
    for (auto &sort : m_sorts)
        sort.reset();
    // Until the new rows are sorted the grid shows them in file order, under the clicked mark.
    m_shownColumn = -1;
    m_shownDirection = SortDirection::FileOrder;
    m_grid->selectionModel()->clearSelection();
    m_model->showFileOrder();
}

void RowOrderController::rowsChanged()
{
    if (m_sortColumn >= m_model->columnCount()) {
        m_sortColumn = -1;
        m_sortDirection = SortDirection::FileOrder;
    }
    showSortIndicator();
    applyOrder(std::nullopt, std::exchange(m_articleToKeep, -1));
    if (m_sortDirection != SortDirection::FileOrder && !m_model->loading())
        sortAsClicked();
}

void RowOrderController::loadStarted()
{
    // The sort reads the table that the load is about to clear: it ends first. The model has
    // turned the filters off.
    stopSorting();
    stopComposing();
    for (auto &sort : m_sorts)
        sort.reset();
    m_sortColumn = m_shownColumn = -1;
    m_sortDirection = m_shownDirection = SortDirection::FileOrder;
    showSortIndicator();
}

void RowOrderController::loadFinished()
{
    if (m_sortDirection != SortDirection::FileOrder)
        sortAsClicked(); // clicked during the load
}
