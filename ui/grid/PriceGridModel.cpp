/*
 * Presents a price list's table to Qt's views, in file order or in an explicit order of rows, with
 * two added columns while a comparison or a price history is shown. Writers fill the table and
 * note what they wrote through rowsWritten; the views learn of it in publish, which turns the
 * growth and the noted range into Qt's signals. A grid row counts the caption row, a model row
 * does not, so in file order model row 0 is grid row 1. Comparison and history exclude each other,
 * and changes to either are framed by rowsAboutToChange and rowsChanged. Filters and find text are
 * only kept and announced here.
 */
#include "grid/PriceGridModel.h"

#include "common/PlainText.h"

#include "pricelist/table/GridColumns.h"
#include "pricelist/Windows1252.h"

#include <algorithm>

namespace {
// A header is one line: a caption longer than any screen is cut here rather than decoded whole.
constexpr std::size_t MaxCaptionLength = 4096;
// What a cell's text is, for anyone who asks the model rather than looks at the grid (a
// screen reader, say). The grid paints from the cell's bytes and is not limited by this.
constexpr std::size_t MaxReportedCellLength = 65536;
} // namespace

PriceGridModel::PriceGridModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_table->setRowCount(pricelist::StartRowCount);
    // Nothing can be attached to the model yet, so the published count is set directly, without
    // insert signals.
    m_publishedGridRows = m_table->rowCount();
    // Whether the grid holds articles may change with every change of its rows.
    connect(this, &QAbstractItemModel::modelReset, this, &PriceGridModel::commandsChanged);
    connect(this, &QAbstractItemModel::rowsInserted, this, &PriceGridModel::commandsChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &PriceGridModel::commandsChanged);
}

// Widens one pending range, where -1 means that nothing is pending. Rows 5 to 9 and then 20 to 22
// become 5 to 22, so publish also reports the untouched rows between them.
void PriceGridModel::rowsWritten(int firstGridRow, int lastGridRow)
{
    m_firstChangedRow = m_firstChangedRow < 0 ? firstGridRow : std::min(m_firstChangedRow, firstGridRow);
    m_lastChangedRow = std::max(m_lastChangedRow, lastGridRow);
}

// Changes the table only. In file order rowCount() answers from the published count, so the views
// see the new size after the next publish.
void PriceGridModel::setGridRowCount(int gridRowCount)
{
    m_table->setRowCount(gridRowCount);
}

void PriceGridModel::clearCells()
{
    // One reset covers rows, order and added columns together. No ended signal is sent for a
    // comparison or history dropped here; beginLoad has sent those by the time a load clears the
    // cells.
    beginResetModel();
    m_order.reset();
    m_lists.reset();
    m_history.reset();
    // Another holder of the table keeps the rows it has: the model takes a fresh table then, and
    // clears its own in place only when nobody shares it.
    if (m_table.use_count() > 1)
        m_table = std::make_shared<pricelist::PriceTable>();
    else
        m_table->clearCells();
    m_table->setRowCount(pricelist::StartRowCount);
    m_publishedGridRows = m_table->rowCount();
    m_firstChangedRow = m_lastChangedRow = -1;
    endResetModel();
}

void PriceGridModel::beginLoad(const QString &path)
{
    // The comparison leaves the grid before anyone hears of the load that clears it, and the
    // filters go with the rows they filtered; the table's rows stay until the load clears them.
    m_loading = true;
    m_listComplete = false;
    m_listPath = path;
    m_matchFilter.reset();
    m_changesOnly = false;
    // The local pointer keeps the comparison alive past its removal, so that the receivers of
    // comparisonEnded can still read it.
    if (m_lists) {
        std::shared_ptr<const pricelist::ComparedLists> ended = m_lists;
        setAddedColumns(nullptr, nullptr);
        emit comparisonEnded(std::move(ended));
    }
    if (m_history) {
        std::shared_ptr<const pricelist::HistoryColumns> ended = m_history;
        setAddedColumns(nullptr, nullptr);
        emit historyEnded(std::move(ended));
    }
    emit commandsChanged();
    emit loadStarted();
}

// An incomplete load leaves m_listComplete false. Nothing is published here, so rows written last
// need a publish of their own.
void PriceGridModel::endLoad(bool complete)
{
    m_loading = false;
    m_listComplete = complete;
    emit commandsChanged();
    emit loadFinished();
}

void PriceGridModel::publish()
{
    // A list is read in file order; an explicit order is only ever set on a complete list,
    // and the next load goes back to file order before it writes.
    const int gridRows = std::max(m_table->rowCount(), 1);
    const bool fileOrder = m_order.isFileOrder();
    if (gridRows > m_publishedGridRows) {
        // Grid rows become model rows by taking one off: growing from 1 published row to 101
        // inserts model rows 0 to 99. In an explicit order rowCount() comes from m_order, so no
        // insertion is told.
        if (fileOrder)
            beginInsertRows({}, m_publishedGridRows - 1, gridRows - 2);
        // The count must change between begin and end, as Qt expects rowCount() to give the old
        // value before and the new one after.
        m_publishedGridRows = gridRows;
        if (fileOrder)
            endInsertRows();
    } else if (gridRows < m_publishedGridRows) {
        // Shrinking from 101 grid rows to 91 removes model rows 90 to 99.
        if (fileOrder)
            beginRemoveRows({}, gridRows - 1, m_publishedGridRows - 2);
        m_publishedGridRows = gridRows;
        if (fileOrder)
            endRemoveRows();
    }

    if (m_firstChangedRow < 0)
        return;
    const int lastColumn = columnCount() - 1;
    // The caption row is no model row; a change to it reaches the views as header data.
    if (m_firstChangedRow == pricelist::CaptionRow)
        emit headerDataChanged(Qt::Horizontal, 0, lastColumn);
    const int firstDataRow = std::max(m_firstChangedRow, pricelist::CaptionRow + 1);
    const int lastDataRow = std::min(m_lastChangedRow, m_publishedGridRows - 1);
    if (firstDataRow <= lastDataRow && rowCount() > 0) {
        // In file order the changed grid rows map straight to model rows. In an explicit order
        // they may stand anywhere, so all shown rows are reported instead of looking each one up.
        if (fileOrder)
            emit dataChanged(index(firstDataRow - 1, 0), index(lastDataRow - 1, lastColumn), {Qt::DisplayRole});
        else
            emit dataChanged(index(0, 0), index(rowCount() - 1, lastColumn), {Qt::DisplayRole});
    }
    m_firstChangedRow = m_lastChangedRow = -1;
}

void PriceGridModel::showRows(std::vector<int> gridRows)
{
    pricelist::RowOrder order;
    order.setRows(std::move(gridRows));
    changeOrder(std::move(order));
}

void PriceGridModel::showOrder(pricelist::RowOrder order)
{
    changeOrder(std::move(order));
}

void PriceGridModel::showFileOrder()
{
    if (!m_order.isFileOrder())
        changeOrder(pricelist::RowOrder());
}

// Swaps the order while selections and the current cell, which Qt holds as persistent indexes,
// stay with their articles instead of their places on the screen.
void PriceGridModel::changeOrder(pricelist::RowOrder order)
{
    const int rowsBefore = rowCount();
    const int rowsAfter = order.isFileOrder() ? m_publishedGridRows - 1 : order.shownRowCount(*m_table);
    // The same rows in another order change no row's place on the screen, only what it shows:
    // told as changed cells, which the view repaints where it can be seen. A layout change
    // would have the view's row header walk every row, 40 ms for ten million. Otherwise a
    // layout change rather than a reset: a reset would also reset the captions' widths.
    const bool sameRowCount = rowsBefore == rowsAfter;
    if (!sameRowCount)
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after layoutAboutToBeChanged, as views may create persistent indexes in answer to that
    // signal. The articles behind them must be looked up before m_order is replaced, while the old
    // order still translates rows.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> articles;
    articles.reserve(std::size_t(before.size()));
    for (const QModelIndex &index : before)
        articles.push_back(gridRow(index.row()));

    m_order = std::move(order);

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        // An article the new order does not show gets an invalid index, so a selection on it is
        // dropped and does not slide to another article.
        const int row = articles[std::size_t(i)] < 0 ? -1 : shownRow(articles[std::size_t(i)]);
        after.append(row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    if (!sameRowCount)
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    else if (rowsAfter > 0) {
        emit dataChanged(index(0, 0), index(rowsAfter - 1, columnCount() - 1), {Qt::DisplayRole});
        emit rowsReordered();
    }
}

int PriceGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // File order uses the published count, less the caption row, and not the table's own count:
    // that may already be ahead while a list is being read.
    return m_order.isFileOrder() ? m_publishedGridRows - 1 : m_order.shownRowCount(*m_table);
}

int PriceGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_lists || m_history ? pricelist::ComparedColumnCount : pricelist::ColumnCount;
}

// Callers pass at most one of the two, or two nulls to take the columns away. Columns are inserted
// or removed only when they appear or vanish. Exchanging one comparison or history for another of
// its kind signals nothing here, so the caller must report the changed cells.
void PriceGridModel::setAddedColumns(std::shared_ptr<const pricelist::ComparedLists> lists,
                                     std::shared_ptr<const pricelist::HistoryColumns> history)
{
    const bool before = m_lists || m_history;
    const bool after = lists || history;
    if (before && !after) {
        beginRemoveColumns({}, pricelist::ColumnCount, pricelist::ComparedColumnCount - 1);
        m_lists.reset();
        m_history.reset();
        endRemoveColumns();
    } else if (!before && after) {
        beginInsertColumns({}, pricelist::ColumnCount, pricelist::ComparedColumnCount - 1);
        m_lists = std::move(lists);
        m_history = std::move(history);
        endInsertColumns();
    } else {
        m_lists = std::move(lists);
        m_history = std::move(history);
    }
}

// `lists` must not be null. The steps depend on each other: the gone articles join the table
// first, then the columns appear, then publish announces the rows.
void PriceGridModel::showComparison(std::shared_ptr<const pricelist::ComparedLists> lists,
                                    pricelist::PriceTable::LentRows removedRows)
{
    emit rowsAboutToChange();
    if (m_history) {
        // The two places of the added columns are the comparison's now.
        std::shared_ptr<const pricelist::HistoryColumns> ended = m_history;
        setAddedColumns(nullptr, nullptr);
        emit historyEnded(std::move(ended));
    }
    m_changesOnly = false;
    // An earlier comparison's gone articles are given back as these are shown.
    m_table->showLentRows(std::move(removedRows));
    // Taken before `lists` is moved away below. It is also the grid row where the gone articles
    // begin.
    const int newerRows = lists->comparison.newerRowCount();
    std::shared_ptr<const pricelist::ComparedLists> replaced = m_lists;
    setAddedColumns(std::move(lists), nullptr);
    // The gone articles are new rows, or rows that showed another comparison's.
    rowsWritten(newerRows, m_table->rowCount() - 1);
    // Without gone articles the range just noted is empty: with 10 grid rows it runs from 10 to 9,
    // and publish reports no cells for it.
    publish();
    // When one comparison replaces another no column is inserted, and publish covers only the gone
    // articles' rows, so the added cells of all shown rows are reported here.
    if (rowCount() > 0)
        emit dataChanged(index(0, pricelist::ColumnCount), index(rowCount() - 1, pricelist::ComparedColumnCount - 1),
                         {Qt::DisplayRole});
    emit comparisonStarted(std::move(replaced));
    emit rowsChanged();
}

// Needs a comparison to be shown, as m_lists is read unchecked; both callers test it first. It
// hands back the ended comparison so that they can announce it once the table is back to its own
// rows.
std::shared_ptr<const pricelist::ComparedLists> PriceGridModel::removeComparison()
{
    m_changesOnly = false;
    // Must be read before setAddedColumns lets go of the comparison; it is the size the table is
    // cut back to.
    const int newerRows = m_lists->comparison.newerRowCount();
    std::shared_ptr<const pricelist::ComparedLists> ended = m_lists;
    // The columns go first: the view asks for no cell of a row the table no longer has.
    setAddedColumns(nullptr, nullptr);
    m_table->returnLentRows();
    m_table->setRowCount(newerRows);
    publish();
    return ended;
}

void PriceGridModel::endComparison()
{
    if (!m_lists)
        return;
    emit rowsAboutToChange();
    emit comparisonEnded(removeComparison());
    emit rowsChanged();
}

void PriceGridModel::showHistory(std::shared_ptr<const pricelist::HistoryColumns> columns)
{
    emit rowsAboutToChange();
    // The comparison's two places are the history's now, and its gone articles are no article
    // of the list's.
    if (m_lists)
        emit comparisonEnded(removeComparison());
    std::shared_ptr<const pricelist::HistoryColumns> replaced = m_history;
    setAddedColumns(nullptr, std::move(columns));
    // A history replacing another inserts no columns, so the captions and cells of the two places
    // have to be reported explicitly.
    emit headerDataChanged(Qt::Horizontal, pricelist::ColumnCount, pricelist::ComparedColumnCount - 1);
    if (rowCount() > 0)
        emit dataChanged(index(0, pricelist::ColumnCount), index(rowCount() - 1, pricelist::ComparedColumnCount - 1),
                         {Qt::DisplayRole});
    emit historyStarted(std::move(replaced));
    emit rowsChanged();
}

// Only the columns go. Unlike a comparison, a history adds no rows to the table, so there is
// nothing to cut back or publish.
void PriceGridModel::endHistory()
{
    if (!m_history)
        return;
    emit rowsAboutToChange();
    std::shared_ptr<const pricelist::HistoryColumns> ended = m_history;
    setAddedColumns(nullptr, nullptr);
    emit historyEnded(std::move(ended));
    emit rowsChanged();
}

// The pointer is borrowed from the comparison or history shown and must not be kept beyond it;
// null when neither is shown.
const pricelist::PriceTable *PriceGridModel::addedColumns() const
{
    if (m_lists)
        return &m_lists->comparison.addedColumns();
    if (m_history)
        return &m_history->texts;
    return nullptr;
}

pricelist::ChangeMark PriceGridModel::mark(int gridRow) const
{
    if (m_lists)
        return m_lists->comparison.mark(gridRow);
    if (m_history)
        return m_history->mark(gridRow);
    return pricelist::ChangeMark::None;
}

// Null means no filter, which is not the same as an empty list of rows. Only null upon null is
// silent; any other call announces, even with the same rows.
void PriceGridModel::setMatchFilter(std::shared_ptr<const std::vector<int>> gridRows)
{
    if (!gridRows && !m_matchFilter)
        return;
    m_matchFilter = std::move(gridRows);
    emit filtersChanged();
}

void PriceGridModel::setChangeFilter(bool on)
{
    // Without a comparison there are no changes to filter by, so a request to switch on counts as
    // off.
    on = on && m_lists;
    if (!on && !m_changesOnly)
        return;
    m_changesOnly = on;
    emit filtersChanged();
}

// Texts are compared by needle alone. The new text is kept even while marks are hidden, and
// setMarksShown announces it when they appear.
void PriceGridModel::setFindText(pricelist::TextMatcher text)
{
    if (text.needle() == m_findText.needle())
        return;
    m_findText = std::move(text);
    if (m_marksShown)
        emit marksChanged();
}

void PriceGridModel::setMarksShown(bool shown)
{
    if (shown == m_marksShown)
        return;
    m_marksShown = shown;
    if (!m_findText.needle().empty())
        emit marksChanged();
}

void PriceGridModel::setOlderListReading(bool reading)
{
    if (reading == m_olderListReading)
        return;
    m_olderListReading = reading;
    emit commandsChanged();
}

std::string_view PriceGridModel::cell(int column, int gridRow) const
{
    if (column >= pricelist::ColumnCount) {
        if (m_lists)
            return m_lists->comparison.addedCell(column, gridRow);
        return m_history ? m_history->addedCell(column, gridRow) : std::string_view();
    }
    return m_table->cell(column, gridRow);
}

// Gives one line per column, caption and older value, for a row with a changed counterpart in the
// older list. Unchanged, new and gone articles get an empty text, which data() turns into no
// tooltip.
QString PriceGridModel::olderRowText(int gridRow) const
{
    if (!m_lists)
        return {};
    const pricelist::Change change = m_lists->comparison.change(gridRow);
    const int olderRow = m_lists->comparison.olderRow(gridRow);
    if (olderRow <= 0 || change == pricelist::Change::None || change == pricelist::Change::Removed)
        return {};
    QString text = QStringLiteral("In der älteren Preisliste:");
    for (int column = 0; column < pricelist::ColumnCount; ++column) {
        text += QLatin1Char('\n') + cellText(column, pricelist::CaptionRow, MaxCaptionLength) + QStringLiteral(": ");
        const std::string_view bytes = m_lists->older.cell(column, olderRow).substr(0, MaxCaptionLength);
        // Windows-1252 has one byte per character, so the byte count is also the length of the
        // decoded text.
        QString value(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
        pricelist::decodeForScreen(bytes, reinterpret_cast<char16_t *>(value.data()));
        text += value;
    }
    return plainToolTip(text);
}

// Reads m_history unchecked; data() calls it only while a history is shown. Three steps a, b and c
// become "a → b → c", and a row outside the history gives an empty text.
QString PriceGridModel::trendText(int gridRow) const
{
    if (gridRow <= 0 || gridRow >= m_history->history->rowCount())
        return {};
    const std::vector<std::string> steps =
        pricelist::priceSteps(m_history->history->points(*m_table, gridRow), pricelist::PurchasePriceColumn);
    QString text;
    for (const std::string &step : steps) {
        if (!text.isEmpty())
            text += QStringLiteral(" → ");
        QString amount(static_cast<qsizetype>(step.size()), Qt::Uninitialized);
        pricelist::decodeForScreen(step, reinterpret_cast<char16_t *>(amount.data()));
        text += amount;
    }
    return text;
}

// The limit is applied to the bytes before decoding, so a huge cell costs no more than maxLength:
// of 70000 bytes data() reports the first 65536.
QString PriceGridModel::cellText(int column, int gridRow, std::size_t maxLength) const
{
    const std::string_view bytes = cell(column, gridRow).substr(0, maxLength);
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    pricelist::decodeForScreen(bytes, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

QVariant PriceGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Only tooltip and accessible text are replaced by the steps; the display role of this column
    // goes on to the cell's own text below.
    if (m_history && index.column() == pricelist::TrendColumn
        && (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)) {
        const QString steps = trendText(gridRow(index.row()));
        return steps.isEmpty() ? QVariant() : QVariant(steps);
    }
    if (role == Qt::ToolTipRole) {
        const QString older = olderRowText(gridRow(index.row()));
        return older.isEmpty() ? QVariant() : QVariant(older);
    }
    if (role != Qt::DisplayRole)
        return {};
    return cellText(index.column(), gridRow(index.row()), MaxReportedCellLength);
}

QVariant PriceGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Going through cell() gives the added columns their captions from the comparison or history,
    // as the table itself holds none for them.
    return cellText(section, pricelist::CaptionRow, MaxCaptionLength);
}

Qt::ItemFlags PriceGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
